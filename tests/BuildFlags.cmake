# The strict warnings reach every source file of ours, in every target, and no JUCE module source:
# checked on this build's compile commands (Ninja and Makefile generators write them).
if(CMAKE_EXPORT_COMPILE_COMMANDS AND KAL_WARNINGS AND CMAKE_GENERATOR MATCHES "Ninja|Makefiles"
   AND IS_DIRECTORY "${JUCE_MODULES_DIR}")
    list(JOIN KAL_WARNINGS "|" kal_warning_list)
    add_test(NAME BuildFlags.StrictWarningsOnOwnSourcesOnly
        COMMAND "${CMAKE_COMMAND}"
            "-DCOMMANDS=${CMAKE_BINARY_DIR}/compile_commands.json"
            "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
            "-DBINARY_DIR=${PROJECT_BINARY_DIR}"
            "-DJUCE_DIR=${JUCE_MODULES_DIR}"
            "-DWARNINGS=${kal_warning_list}"
            -P "${PROJECT_SOURCE_DIR}/cmake/CheckBuildFlags.cmake")
    set_tests_properties(BuildFlags.StrictWarningsOnOwnSourcesOnly PROPERTIES LABELS unit)
endif()
