#!/usr/bin/env bash
# Steinberg's VST3 validator, extensive set, on the built VST3: passes when it ran tests and none
# failed. It opens no window, but the plug-in connects to a display as it loads (JUCE falls back to
# :0 without DISPLAY, and its process ends when that display goes away), so it gets one of its own.
#   vst3-validator.sh <validator> <note if missing> <bundle> <work folder>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
validator="$1" note="$2" bundle="$3" work="$4"
need_tool "$validator" "$note"
[[ -d "$bundle" ]] || { echo "FAILED: no VST3 bundle at $bundle"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
own_display "$work"

"$validator" -e "$bundle" > "$work/validator.log" 2>&1
status=$?
result="$(grep -E "^Result: [0-9]+ tests passed, [0-9]+ tests failed" "$work/validator.log" | tail -n 1)"
echo "${result:-no result line}"
if (( status != 0 )) || [[ ! "$result" =~ ^Result:\ [1-9][0-9]*\ tests\ passed,\ 0\ tests\ failed ]]; then
    grep -n -i -B2 "failed\|error" "$work/validator.log" | tail -n 60
    echo "FAILED: the VST3 validator exited with $status (log: $work/validator.log)"
    exit 1
fi
