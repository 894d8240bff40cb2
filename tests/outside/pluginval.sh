#!/usr/bin/env bash
# pluginval at strictness 10 on a built bundle, once per random seed, each run on a virtual display
# of its own with a home folder of its own.
#   pluginval.sh <pluginval> <note if missing> <work folder> vst3 <bundle> <seed>...
#   pluginval.sh <pluginval> <note if missing> <work folder> lv2 <bundle> <URI> <seed>...
# The LV2 is found by its URI: JUCE's LV2 host looks for bundles in ~/.lv2 (and the system's
# folders), so the temporary home holds a link to the built bundle there.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pluginval="$1" note="$2" work="$3" format="$4" bundle="$5"
shift 5
need_tool "$pluginval" "$note"
[[ -d "$bundle" ]] || { echo "FAILED: no bundle at $bundle"; exit 1; }

rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home"
case "$format" in
    vst3) target="$bundle" ;;
    lv2)
        target="$1"
        shift
        mkdir -p "$HOME/.lv2"
        ln -s "$bundle" "$HOME/.lv2/$(basename "$bundle")"
        ;;
    *) echo "pluginval.sh: unknown format '$format'" >&2; exit 2 ;;
esac
(( $# > 0 )) || { echo "pluginval.sh: no seeds given" >&2; exit 2; }
own_display "$work"

failed=0
for seed in "$@"; do
    log="$work/seed-$seed.log"
    "$pluginval" --strictness-level 10 --random-seed "$seed" --timeout-ms 300000 --validate "$target" > "$log" 2>&1
    status=$?
    if (( status == 0 )) && grep -q "^Num plugins found: 1" "$log"; then
        echo "seed $seed: passed"
        continue
    fi
    failed=1
    if (( status > 128 )); then
        echo "seed $seed: CRASHED with signal $((status - 128)) after: $(grep "^Starting tests in" "$log" | tail -n 1)"
    else
        echo "seed $seed: FAILED (exit $status)"
    fi
    grep -n -B3 -A8 "!!!\|FAILED\|No types found" "$log" | tail -n 40
    echo "(log: $log)"
done
if (( failed )); then
    echo "FAILED: pluginval found faults in the $format build"
    exit 1
fi
