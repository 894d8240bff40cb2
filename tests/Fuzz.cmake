# A libFuzzer target for the state reader, for long coverage-guided runs by developers. Built
# only on request, with clang (whose -fsanitize=fuzzer provides main); configure the whole build
# with -DKAL_SANITIZE=address,undefined,fuzzer-no-link so that JUCE's XML reader is covered too.
option(KAL_LIBFUZZER "Build the libFuzzer target for the state reader (clang only)" OFF)
if(KAL_LIBFUZZER)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KAL_LIBFUZZER needs clang (CXX=clang++)")
    endif()
    add_executable(kaleidomorph-fuzz-state)
    kal_own_sources(kaleidomorph-fuzz-state FuzzStateTarget.cpp)
    kal_link_shared_code(kaleidomorph-fuzz-state)
    target_compile_options(kaleidomorph-fuzz-state PRIVATE -fsanitize=fuzzer)
    target_link_options(kaleidomorph-fuzz-state PRIVATE -fsanitize=fuzzer)
    kal_test_tier_target(slow kaleidomorph-fuzz-state)
endif()
