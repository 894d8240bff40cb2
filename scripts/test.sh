#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds with debug information and runs
# every test through CTest under a virtual display. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${KAL_JOBS:-$(nproc)}"

bash "$root/scripts/setup.sh" --with-hosts

# run_suite <build folder> <cmake options...>: configure, build and run every test.
run_suite() {
    local build="$1"
    shift
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build" --parallel "$jobs"
    xvfb-run -a -s "-screen 0 1600x1000x24" \
        ctest --test-dir "$build" --parallel "$jobs" --output-on-failure --timeout 900
}

echo "== suite"
run_suite "$root/build/test"
