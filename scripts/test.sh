#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds with debug information and runs
# every test through CTest under a virtual display. Exits non-zero on any failure.
#
#   bash scripts/test.sh           everything: the suite, the suite under AddressSanitizer and
#                                  UndefinedBehaviorSanitizer, the stress test under ThreadSanitizer
#   bash scripts/test.sh --quick   the inner loop: builds only the unit and editor tiers' programs
#                                  in build/test and runs those tiers (see tests/CMakeLists.txt)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${KAL_JOBS:-$(nproc)}"
# Compiler cache shared between clones and build folders: paths are hashed relative to the
# repository, and the cache is large enough for the plain and the sanitizer builds together.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# The outside validators (tests/OutsideValidators.cmake) are built by builds of their own inside
# the build, with this many jobs.
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"

quick=0
case "${1:-}" in
    "") ;;
    --quick) quick=1 ;;
    *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

# JUCE's own module sources are compiled at -O1 with line tables in every test build: they take
# little more than half the time of -O2 -g, and our sources keep the build type's flags (the golden
# renders hold in every build type). The sanitizer builds use these flags for everything.
juce_flags=(-DKAL_JUCE_MODULE_FLAGS="-O1 -g1")
sanitizer_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")

# configure <build folder> <cmake options...>
configure() {
    local build="$1"
    shift
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

# run_tests <build folder> <ctest options...>: CTest under a virtual display.
run_tests() {
    local build="$1"
    shift
    xvfb-run -a -s "-screen 0 1600x1000x24" \
        ctest --test-dir "$build" --parallel "$jobs" --output-on-failure --timeout 900 "$@"
}

# run_suite <build folder> <cmake options...>: configure, build and run every test.
run_suite() {
    local build="$1"
    shift
    configure "$build" "$@"
    cmake --build "$build" --parallel "$jobs"
    run_tests "$build"
}

if (( quick )); then
    bash "$root/scripts/setup.sh" --with-tests
    echo "== quick: unit and editor tiers"
    # A configured folder reconfigures itself when a CMake file changes.
    if [[ ! -f "$root/build/test/CMakeCache.txt" ]]; then
        configure "$root/build/test" "${juce_flags[@]}"
    fi
    cmake --build "$root/build/test" --parallel "$jobs" --target kal-tests-unit kal-tests-editor
    run_tests "$root/build/test" --label-regex '^(unit|editor)$'
    echo "== quick: done after ${SECONDS} s"
    exit 0
fi

bash "$root/scripts/setup.sh" --with-tests --with-hosts

echo "== suite"
run_suite "$root/build/test" "${juce_flags[@]}"
echo "== suite: done after ${SECONDS} s (set-up included)"

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer and leak
# detection on. Any report ends the test that caused it with a failure. Suppressions are for
# system libraries only (tests/sanitizers/lsan.supp). The state fuzzer runs half its inputs here.
start=$SECONDS
echo "== suite with AddressSanitizer and UndefinedBehaviorSanitizer"
(
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export KAL_FUZZ_INPUTS=100000
    run_suite "$root/build/asan" -DKAL_SANITIZE=address,undefined -DKAL_BUILD_BENCH=OFF "${sanitizer_flags[@]}"
)
echo "== suite with AddressSanitizer and UndefinedBehaviorSanitizer: $((SECONDS - start)) s"

# The threaded stress test with ThreadSanitizer: its program and the shared code only, run
# longer than in the suite because the sanitizer slows the message thread down.
start=$SECONDS
echo "== stress test with ThreadSanitizer"
configure "$root/build/tsan" -DKAL_SANITIZE=thread -DKAL_BUILD_BENCH=OFF -DKAL_BUILD_TOOLS=OFF "${sanitizer_flags[@]}"
cmake --build "$root/build/tsan" --parallel "$jobs" --target KaleidomorphStress
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" KAL_STRESS_SECONDS=30 \
    xvfb-run -a -s "-screen 0 1600x1000x24" "$root/build/tsan/tests/KaleidomorphStress"
echo "== stress test with ThreadSanitizer: $((SECONDS - start)) s"
echo "== all stages passed after ${SECONDS} s"
