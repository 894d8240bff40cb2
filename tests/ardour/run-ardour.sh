#!/usr/bin/env bash
# One Ardour test: the built plug-in in Ardour 7, headless, in a private HOME.
#
#   run-ardour.sh render FORMAT PLUGIN_BUNDLE PROBE_BUNDLE CHECK_PROGRAM WORK_FOLDER LV2_URI
#       builds the session (session.lua), puts the test signal on the track, exports it with
#       ardour7-export and checks the export (kaleidomorph-ardour-check)
#   run-ardour.sh compare CHECK_PROGRAM LV2_WORK_FOLDER VST3_WORK_FOLDER
#       compares the two formats' renders
#
# Exits 77 (skipped) when Ardour 7 is not installed.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
seconds=8
mode="${1:-}"

skip_without_ardour() {
    local tag="$1"
    for tool in ardour7-lua ardour7-export; do
        if ! command -v "$tool" > /dev/null; then
            echo "SKIP  ardour $tag: $tool not found; Ardour 7 is not installed (Debian package ardour," \
                 "installed by scripts/setup.sh --with-hosts, which scripts/test.sh runs)"
            exit 77
        fi
    done
}

fail() {
    echo "FAIL  ardour $format: $*"
    exit 1
}

# A sanitizer build (the AddressSanitizer stage of scripts/test.sh) cannot be hosted by Ardour:
# the host would need the sanitizer runtime preloaded, and Ardour 7.3 then hangs at exit in
# libp11-kit's finaliser, whatever plug-in it loaded. Its bundles are checked under the
# sanitizers by the validator instead. CHECK_PROGRAM is built alongside the bundles, so it tells.
skip_in_sanitizer_build() {
    if readelf -d "$1" 2> /dev/null | grep -qE 'NEEDED.*lib(a|t|ub)san'; then
        echo "SKIP  ardour $2: a sanitizer build; Ardour cannot host a sanitizer-instrumented plug-in"
        exit 77
    fi
}

if [[ "$mode" == "compare" ]]; then
    checker="$2" lv2="$3" vst3="$4"
    skip_without_ardour "lv2/vst3"
    skip_in_sanitizer_build "$checker" "lv2/vst3"
    for folder in "$lv2" "$vst3"; do
        [[ -f "$folder/edges.txt" ]] || { echo "FAIL  ardour lv2/vst3: no render in $folder"; exit 1; }
    done
    exec "$checker" compare "$lv2/edges.txt" "$vst3/edges.txt"
fi

[[ "$mode" == "render" && $# -eq 7 ]] || { echo "usage: see $0" >&2; exit 2; }
format="$2" bundle="$3" probe="$4" checker="$5" work="$6" lv2_uri="$7"
skip_without_ardour "$format"
skip_in_sanitizer_build "$checker" "$format"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [[ "$format" == "vst3" && ! -x "$scanner" ]]; then
    echo "SKIP  ardour vst3: $scanner not found (Debian package ardour)"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
export HOME="$work/home"
mkdir -p "$HOME"

if [[ "$format" == "lv2" ]]; then
    plugin_id="$lv2_uri" probe_id="$lv2_uri-host-probe" folder="$HOME/.lv2"
else
    plugin_id="TAVRO Kaleidomorph" probe_id="Kaleidomorph Host Probe" folder="$HOME/.vst3"
fi
mkdir -p "$folder"
cp -R "$bundle" "$probe" "$folder/" || fail "cannot install the bundles into $folder"

if [[ "$format" == "vst3" ]]; then
    # Ardour trusts its VST3 scan cache only when the bundle is older than the cache.
    find "$folder" -exec touch -d '-2 minutes' {} +
    for b in "$folder/$(basename "$bundle")" "$folder/$(basename "$probe")"; do
        LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f "$b" > "$work/scan.log" 2>&1 \
            || fail "ardour-vst3-scanner failed on $b: $(tail -3 "$work/scan.log")"
    done
fi

session="$work/kal"
echo "== session: $session"
KAL_FORMAT="$format" KAL_SESSION_DIR="$session" KAL_SESSION_NAME=kal KAL_SECONDS="$seconds" \
KAL_PLUGIN="$plugin_id" KAL_PROBE="$probe_id" KAL_PROBE_LOG="$work/probe-record.log" \
    timeout 180 ardour7-lua "$here/session.lua" > "$work/session.log" 2>&1
status=$?
grep -E '^(NOTE|FAIL)' "$work/session.log"
(( status == 0 )) || fail "ardour7-lua ended with status $status: $(grep -v '^NOTE' "$work/session.log" | tail -5)"
[[ -f "$session/kal.ardour" ]] || fail "no session file was saved"

"$checker" replace-takes "$session/interchange/kal/audiofiles" || fail "cannot replace the recorded takes"
rm -rf "$session/peaks"/*

echo "== export"
KAL_PROBE_LOG="$work/probe-export.log" timeout 180 ardour7-export -b float -o "$work/export.wav" "$session" kal \
    > "$work/export.log" 2>&1
status=$?
(( status == 0 )) && [[ -f "$work/export.wav" ]] || fail "ardour7-export ended with status $status: $(tail -5 "$work/export.log")"

echo "== checks"
exec "$checker" check "$format" "$work/export.wav" "$work/probe-export.log" "$seconds" "$work/edges.txt"
