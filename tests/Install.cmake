# Installing: the CMake install rules into a temporary DESTDIR as a distribution package does,
# and scripts/install.sh and scripts/uninstall.sh into a temporary home folder.

set(KAL_INSTALL_CHECKS "${CMAKE_CURRENT_LIST_DIR}/install")

add_test(NAME install_rules
    COMMAND "${CMAKE_COMMAND}"
        "-DBUILD_DIR=${PROJECT_BINARY_DIR}"
        "-DCONFIG=$<CONFIG>"
        "-DSTAGE=${CMAKE_CURRENT_BINARY_DIR}/install-stage"
        "-DVST3_BUNDLE=$<GENEX_EVAL:$<TARGET_PROPERTY:Kaleidomorph_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        "-DLV2_BUNDLE=$<GENEX_EVAL:$<TARGET_PROPERTY:Kaleidomorph_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
        -P "${KAL_INSTALL_CHECKS}/CheckInstallRules.cmake")
set_tests_properties(install_rules PROPERTIES LABELS "host" TIMEOUT 120)

add_test(NAME install_scripts
    COMMAND bash "${KAL_INSTALL_CHECKS}/check-install-scripts.sh"
        "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/install-home")
set_tests_properties(install_scripts PROPERTIES LABELS "host" TIMEOUT 120)
