# The DSP tests: the engine's units and the knob laws, linked against kal_dsp and GoogleTest
# only (no JUCE, no display). Every tests/dsp/*Tests.cpp belongs to this program.
file(GLOB KAL_DSP_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/dsp/*Tests.cpp")
if(KAL_DSP_TEST_SOURCES)
    add_executable(KaleidomorphDspTests)
    kal_test_tier_target(unit KaleidomorphDspTests)
    kal_own_sources(KaleidomorphDspTests ${KAL_DSP_TEST_SOURCES})
    target_include_directories(KaleidomorphDspTests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/dsp")
    target_link_libraries(KaleidomorphDspTests PRIVATE kal_dsp GTest::gtest_main)
    gtest_discover_tests(KaleidomorphDspTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        TEST_LIST KAL_DSP_TESTS)
    # The labels are set once the tests are discovered: gtest_discover_tests' PROPERTIES cannot
    # carry a list, and would give them only the first label.
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/KaleidomorphDspTestsLabels.cmake")
    file(WRITE "${labels_file}"
        "if(KAL_DSP_TESTS)\n  set_tests_properties(\${KAL_DSP_TESTS} PROPERTIES LABELS \"unit;dsp\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endif()
