# Runs the generator into a scratch folder and checks that every image it draws is byte for byte
# the committed one.
#   cmake -DGENERATOR=<program> -DOUTPUT=<scratch folder> -DREFERENCE=<assets folder> -P CompareArt.cmake
set(KAL_SKIN_FILES rack_plate.png screw.png button_up.png button_down.png lamp_off.png lamp_glow.png rack_knob.png)

file(REMOVE_RECURSE "${OUTPUT}")
execute_process(COMMAND "${GENERATOR}" "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the generator failed: ${result}")
endif()

set(mismatches "")
foreach(name IN LISTS KAL_SKIN_FILES)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}/${name}" "${REFERENCE}/${name}"
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        list(APPEND mismatches "${name}")
    endif()
endforeach()

if(mismatches)
    message(FATAL_ERROR "regenerated images differ from the committed ones: ${mismatches}")
endif()
message(STATUS "the skin images were reproduced byte for byte")
