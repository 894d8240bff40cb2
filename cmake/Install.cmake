# Install rules for distribution packages:
#   DESTDIR=<stage> cmake --install <build> --prefix /usr
# puts the VST3 bundle in lib/vst3 and the LV2 bundle in lib/lv2 (the folders Linux hosts search
# under /usr and /usr/local), and the Standalone (as tavro-kaleidomorph) and the renderer in bin.
# The bundle folders can be changed for distributions that keep them elsewhere.

include(GNUInstallDirs)

set(KAL_INSTALL_VST3_DIR "lib/vst3" CACHE STRING "Where the VST3 bundle is installed, relative to the prefix")
set(KAL_INSTALL_LV2_DIR "lib/lv2" CACHE STRING "Where the LV2 bundle is installed, relative to the prefix")

# kal_install_bundle(<format target> <destination>): the bundle folder as the build made it.
function(kal_install_bundle target destination)
    if(TARGET ${target})
        install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:${target},JUCE_PLUGIN_ARTEFACT_FILE>>"
            DESTINATION "${destination}"
            USE_SOURCE_PERMISSIONS)
    endif()
endfunction()

if(NOT APPLE)
    kal_install_bundle(Kaleidomorph_VST3 "${KAL_INSTALL_VST3_DIR}")
    kal_install_bundle(Kaleidomorph_LV2 "${KAL_INSTALL_LV2_DIR}")

    # The Standalone's own file name has a space in it, which is no name for a command.
    if(TARGET Kaleidomorph_Standalone)
        install(PROGRAMS "$<TARGET_FILE:Kaleidomorph_Standalone>"
            DESTINATION "${CMAKE_INSTALL_BINDIR}"
            RENAME tavro-kaleidomorph)
    endif()
endif()

if(TARGET kaleidomorph-render)
    install(TARGETS kaleidomorph-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
