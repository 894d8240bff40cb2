# Helpers for the outside validators' tests (sourced).

# skip <reason>: the test is skipped (CTest's SKIP_RETURN_CODE) and says why.
skip() {
    echo "SKIPPED: $*"
    exit 77
}

# need_tool <program> <file telling why it is missing>: skips unless the built tool is there.
need_tool() {
    local program="$1" note="$2"
    if [[ -x "$program" ]]; then
        return
    fi
    if [[ -s "$note" ]]; then
        skip "$(cat "$note")"
    fi
    skip "$program is not built (build the target kal-tests-host)"
}

# own_display <work folder>: a virtual display of this test's own, with a window manager on it (JUCE
# 7 opens windows only where one has made the window manager's atoms), as DISPLAY; both stop when
# the script ends. Xvfb picks a free display number itself, so tests running side by side do not
# race for one.
own_display() {
    local work="$1" tries
    command -v Xvfb > /dev/null || skip "Xvfb is not installed (bash scripts/setup.sh --with-tests)"
    command -v openbox > /dev/null || skip "openbox is not installed (bash scripts/setup.sh --with-tests)"
    : > "$work/display"
    Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp > "$work/display" 2> "$work/xvfb.log" &
    display_server=$!
    trap stop_display EXIT
    for ((tries = 0; tries < 100; ++tries)); do
        [[ -s "$work/display" ]] && break
        sleep 0.1
    done
    [[ -s "$work/display" ]] || { cat "$work/xvfb.log"; echo "FAILED: Xvfb did not start"; exit 1; }
    export DISPLAY=":$(head -n 1 "$work/display")"
    openbox --sm-disable > "$work/openbox.log" 2>&1 &
    window_manager=$!
    for ((tries = 0; tries < 100; ++tries)); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && return
        sleep 0.1
    done
    cat "$work/openbox.log"
    echo "FAILED: the window manager did not start on $DISPLAY"
    exit 1
}

stop_display() {
    [[ -n "${window_manager:-}" ]] && kill "$window_manager" 2> /dev/null
    [[ -n "${display_server:-}" ]] && kill "$display_server" 2> /dev/null
    wait 2> /dev/null
    return 0
}
