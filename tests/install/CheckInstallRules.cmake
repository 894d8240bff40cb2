# cmake -DBUILD_DIR=... -DCONFIG=... -DSTAGE=... -DVST3_BUNDLE=... -DLV2_BUNDLE=... -P CheckInstallRules.cmake
#
# Installs the build with prefix /usr into the folder STAGE through DESTDIR, then checks that
# exactly the two bundles and the two programs arrived where packagers put them, that the bundles
# are the ones the build made, file for file, and that the installed renderer runs.

set(failures "")

file(REMOVE_RECURSE "${STAGE}")
set(ENV{DESTDIR} "${STAGE}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --config "${CONFIG}" --prefix /usr
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(root "${STAGE}/usr")
get_filename_component(vst3_name "${VST3_BUNDLE}" NAME)
get_filename_component(lv2_name "${LV2_BUNDLE}" NAME)
set(places "lib/vst3/${vst3_name}/" "lib/lv2/${lv2_name}/" "bin/tavro-kaleidomorph" "bin/kaleidomorph-render")

# Nothing but those four, and nothing outside the prefix.
file(GLOB strays RELATIVE "${STAGE}" "${STAGE}/*")
if(NOT strays STREQUAL "usr")
    list(APPEND failures "installed outside the prefix: ${strays}")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
foreach(file IN LISTS installed)
    set(known FALSE)
    foreach(place IN LISTS places)
        string(FIND "${file}" "${place}" at)
        if(at EQUAL 0)
            set(known TRUE)
        endif()
    endforeach()
    if(NOT known)
        list(APPEND failures "unexpected file installed: ${file}")
    endif()
endforeach()

# The bundles as the build made them.
foreach(pair IN ITEMS "${VST3_BUNDLE}|lib/vst3/${vst3_name}" "${LV2_BUNDLE}|lib/lv2/${lv2_name}")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 built)
    list(GET pair 1 place)
    file(GLOB_RECURSE built_files LIST_DIRECTORIES false RELATIVE "${built}" "${built}/*")
    if(NOT built_files)
        list(APPEND failures "the built bundle ${built} is empty")
    endif()
    foreach(file IN LISTS built_files)
        if(NOT EXISTS "${root}/${place}/${file}")
            list(APPEND failures "missing from the installed bundle: ${place}/${file}")
            continue()
        endif()
        file(SHA256 "${built}/${file}" built_hash)
        file(SHA256 "${root}/${place}/${file}" copy_hash)
        if(NOT built_hash STREQUAL copy_hash)
            list(APPEND failures "differs from the build: ${place}/${file}")
        endif()
    endforeach()
endforeach()
if(NOT EXISTS "${root}/lib/lv2/${lv2_name}/manifest.ttl")
    list(APPEND failures "the LV2 bundle has no manifest.ttl")
endif()
file(GLOB_RECURSE vst3_library "${root}/lib/vst3/${vst3_name}/Contents/*.so")
if(NOT vst3_library)
    list(APPEND failures "the VST3 bundle has no shared library under Contents")
endif()

# Both programs may be run, and the renderer runs from where it was installed.
foreach(program IN ITEMS tavro-kaleidomorph kaleidomorph-render)
    execute_process(COMMAND test -f "${root}/bin/${program}" -a -x "${root}/bin/${program}" RESULT_VARIABLE runnable)
    if(NOT runnable EQUAL 0)
        list(APPEND failures "bin/${program} is missing or not executable")
    endif()
endforeach()
execute_process(COMMAND "${root}/bin/kaleidomorph-render" --version
    RESULT_VARIABLE version_result OUTPUT_VARIABLE version_output ERROR_VARIABLE version_output)
if(NOT version_result EQUAL 0 OR NOT version_output MATCHES "^TAVRO Kaleidomorph ")
    list(APPEND failures "the installed renderer did not run as expected (${version_result}): ${version_output}")
endif()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "install check failed:\n  ${text}")
endif()
list(LENGTH installed count)
message(STATUS "installed ${count} files under ${root}, as expected")
