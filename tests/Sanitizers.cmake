# Sanitizer builds check all of our own code with every check. In JUCE's module code one
# undefined-behaviour check is left out, where JUCE depends on what C++20 defines and every
# compiler does: its FLAC reader shifts negative samples left (juce_FlacAudioFormat.cpp), so
# reading any FLAC file would otherwise stop the renderer.
if(KAL_SANITIZE MATCHES "undefined" AND DEFINED JUCE_MODULES_DIR)
    set_property(SOURCE "${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
        TARGET_DIRECTORY Kaleidomorph APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=shift-base)
endif()
