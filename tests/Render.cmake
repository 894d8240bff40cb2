# End-to-end tests of the command-line renderer: a GoogleTest program that writes small audio
# files, runs the built kaleidomorph-render on them and checks what it wrote. The harness starts
# the renderer with fork and exec, so these run on Linux and macOS.
if(TARGET kaleidomorph-render AND UNIX)
    kal_add_test_binary(KaleidomorphRenderTests host
        render/RenderHarness.cpp
        render/RenderToolTests.cpp)
    target_include_directories(KaleidomorphRenderTests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/render")
    target_compile_definitions(KaleidomorphRenderTests PRIVATE
        KAL_RENDERER_PATH="$<TARGET_FILE:kaleidomorph-render>")
    add_dependencies(KaleidomorphRenderTests kaleidomorph-render)
endif()
