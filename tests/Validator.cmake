# The validator: loads the built VST3 and LV2 bundles through JUCE's own hosting code and checks
# them as a strict host would, comparing their output with the processor linked directly.
#
# Two programs: kaleidomorph-validator is a JUCE console app with the hosting code compiled in
# (never part of the plug-in's shared code); kaleidomorph-reference links the shared code and
# renders the same scenarios for comparison.

set(KAL_VALIDATOR_DIR "${CMAKE_CURRENT_LIST_DIR}/validator")

add_executable(kaleidomorph-reference)
kal_own_sources(kaleidomorph-reference "${KAL_VALIDATOR_DIR}/ReferenceRender.cpp")
kal_link_shared_code(kaleidomorph-reference)
target_include_directories(kaleidomorph-reference PRIVATE "${KAL_VALIDATOR_DIR}")

# The hosting code (VST3 and LV2) comes compiled from the test tools' JUCE (kal_juce_tools).
juce_add_console_app(KaleidomorphValidator PRODUCT_NAME "kaleidomorph-validator")
kal_own_sources(KaleidomorphValidator "${KAL_VALIDATOR_DIR}/Validator.cpp")
target_include_directories(KaleidomorphValidator PRIVATE "${KAL_VALIDATOR_DIR}" "${PROJECT_SOURCE_DIR}/source")
target_compile_definitions(KaleidomorphValidator PRIVATE JUCE_GUI_BASICS_INCLUDE_XHEADERS=1)
target_link_libraries(KaleidomorphValidator PRIVATE kal_juce_tools)

# Building the validator builds what it loads.
add_dependencies(KaleidomorphValidator Kaleidomorph_VST3 Kaleidomorph_LV2 kaleidomorph-reference)

foreach(format IN ITEMS VST3 LV2)
    string(TOLOWER ${format} tag)
    add_test(NAME validator_${tag}
        COMMAND KaleidomorphValidator
            --format ${tag}
            --bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:Kaleidomorph_${format},JUCE_PLUGIN_ARTEFACT_FILE>>"
            --reference "$<TARGET_FILE:kaleidomorph-reference>"
            --lv2-uri "${KAL_LV2_URI}"
            --work "${CMAKE_CURRENT_BINARY_DIR}/validator-${tag}")
    set_tests_properties(validator_${tag} PROPERTIES LABELS host TIMEOUT 900)
endforeach()
kal_test_tier_target(host KaleidomorphValidator)
