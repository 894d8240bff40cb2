#!/usr/bin/env bash
# Runs a command on a virtual display of its own with a window manager (openbox), as a desktop
# would show the editor's window, e.g.
#   bash bench/run-on-display.sh build/rel/bench/kaleidomorph-bench-editorwindow --benchmark_repetitions=3
set -euo pipefail
(( $# > 0 )) || { echo "usage: bash bench/run-on-display.sh <command> [arguments...]" >&2; exit 2; }
exec xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    status=0
    "$@" || status=$?
    kill "$wm" 2>/dev/null || true
    exit "$status"' run-on-display "$@"
