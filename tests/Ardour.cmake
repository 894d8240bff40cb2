# The plug-in in Ardour 7, headless: a session made with ardour7-lua on the dummy backend, the
# test signal on a stereo track, an export with ardour7-export, and checks on the exported file,
# for the LV2 and for the VST3 build. A pass-through probe plug-in sits before ours on the track
# and logs what Ardour reports on every block (tempo, PPQ, sample position, playing).
# The tests are skipped (exit 77) where Ardour is not installed. Ardour cannot host a sanitizer
# build (tests/ardour/run-ardour.sh), so there neither the probe nor the tests are added.
if(KAL_SANITIZE)
    return()
endif()

set(KAL_ARDOUR_DIR "${CMAKE_CURRENT_LIST_DIR}/ardour")
set(KAL_PROBE_LV2_URI "${KAL_LV2_URI}-host-probe")

juce_add_plugin(KaleidomorphHostProbe
    PRODUCT_NAME "Kaleidomorph Host Probe"
    COMPANY_NAME "TAVRO"
    BUNDLE_ID "audio.tavro.kaleidomorph.hostprobe"
    PLUGIN_MANUFACTURER_CODE Tavr
    PLUGIN_CODE Kprb
    FORMATS VST3 LV2
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx
    LV2URI "${KAL_PROBE_LV2_URI}"
    LV2_SHARED_LIBRARY_NAME KaleidomorphHostProbe)
kal_own_sources(KaleidomorphHostProbe "${KAL_ARDOUR_DIR}/HostProbe.cpp")
target_compile_definitions(KaleidomorphHostProbe PUBLIC JucePlugin_LV2URI="${KAL_PROBE_LV2_URI}")
# JUCE 8 compiles the modules into every plug-in's shared code itself (through the plug-in client
# module); with JUCE 7 the probe takes them compiled from the test tools' library, which the
# validator links too. Public, so that the format wrappers see the same JUCE settings (with hosting
# on, the VST3 wrapper takes the VST3 SDK's definitions from that library instead of its own).
get_target_property(kal_probe_links KaleidomorphHostProbe LINK_LIBRARIES)
if("juce::juce_audio_plugin_client" IN_LIST kal_probe_links)
    target_compile_definitions(KaleidomorphHostProbe PUBLIC ${KAL_TOOL_JUCE_SETTINGS})
    target_link_libraries(KaleidomorphHostProbe
        PRIVATE juce::juce_audio_processors
        PUBLIC juce::juce_recommended_config_flags)
else()
    target_link_libraries(KaleidomorphHostProbe PUBLIC kal_juce_tools)
endif()

add_executable(kaleidomorph-ardour-check)
kal_own_sources(kaleidomorph-ardour-check "${KAL_ARDOUR_DIR}/ArdourCheck.cpp")
kal_link_shared_code(kaleidomorph-ardour-check)
add_dependencies(kaleidomorph-ardour-check
    Kaleidomorph_VST3 Kaleidomorph_LV2 KaleidomorphHostProbe_VST3 KaleidomorphHostProbe_LV2)

foreach(format IN ITEMS LV2 VST3)
    string(TOLOWER ${format} tag)
    add_test(NAME ardour_${tag}
        COMMAND bash "${KAL_ARDOUR_DIR}/run-ardour.sh" render ${tag}
            "$<GENEX_EVAL:$<TARGET_PROPERTY:Kaleidomorph_${format},JUCE_PLUGIN_ARTEFACT_FILE>>"
            "$<GENEX_EVAL:$<TARGET_PROPERTY:KaleidomorphHostProbe_${format},JUCE_PLUGIN_ARTEFACT_FILE>>"
            "$<TARGET_FILE:kaleidomorph-ardour-check>"
            "${CMAKE_CURRENT_BINARY_DIR}/ardour-${tag}"
            "${KAL_LV2_URI}")
    set_tests_properties(ardour_${tag} PROPERTIES LABELS host
        SKIP_RETURN_CODE 77 TIMEOUT 300 FIXTURES_SETUP ardour_renders RESOURCE_LOCK ardour_${tag})
endforeach()

add_test(NAME ardour_lv2_vst3_sync
    COMMAND bash "${KAL_ARDOUR_DIR}/run-ardour.sh" compare "$<TARGET_FILE:kaleidomorph-ardour-check>"
        "${CMAKE_CURRENT_BINARY_DIR}/ardour-lv2" "${CMAKE_CURRENT_BINARY_DIR}/ardour-vst3")
set_tests_properties(ardour_lv2_vst3_sync PROPERTIES LABELS host
    SKIP_RETURN_CODE 77 TIMEOUT 60 FIXTURES_REQUIRED ardour_renders)
kal_test_tier_target(host kaleidomorph-ardour-check)
