#!/usr/bin/env bash
# The LV2 bundle's description against the LV2 schemas (sord_validate with the schemas lv2-dev
# installs) and lv2lint (every check, the binary's and the UI's included, on a display of its own).
# Every finding of either (lv2lint's FAIL, WARN and NOTE) must be one the allow-list names, and
# every entry of the list must still be found, so the list stays exactly what remains.
#   lv2-metadata.sh <lv2lint> <note if missing> <bundle> <URI> <allow-list> <work folder>
# The allow-list holds one extended regular expression per line, matched against whole findings
# as this script prints them:
#   sord_validate <error|warning>: <message> | <subject> <predicate> <object>
#   lv2lint <FAIL|WARN|NOTE> <subject>: <check>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
lv2lint="$1" note="$2" bundle="$3" uri="$4" allowed="$5" work="$6"
need_tool "$lv2lint" "$note"
command -v sord_validate > /dev/null || skip "sord_validate is not installed (bash scripts/setup.sh --with-tests)"
mapfile -t schemas < <(dpkg-query -L lv2-dev 2> /dev/null | grep '\.ttl$')
(( ${#schemas[@]} > 0 )) || skip "lv2-dev's schemas are not installed (bash scripts/setup.sh)"
[[ -f "$bundle/manifest.ttl" ]] || { echo "FAILED: no LV2 bundle at $bundle"; exit 1; }
rm -rf "$work"
mkdir -p "$work"

# sord_validate prints each finding as a line "error: ..." or "warning: ..." and the statement's
# subject, predicate and object on indented lines after it.
sord_validate "${schemas[@]}" "$bundle"/*.ttl > "$work/sord_validate.log" 2>&1
summary="$(grep -E "^Found [0-9]+ errors? among [0-9]+ files" "$work/sord_validate.log")"
if [[ -z "$summary" ]]; then
    cat "$work/sord_validate.log"
    echo "FAILED: sord_validate gave no summary"
    exit 1
fi
echo "sord_validate: $summary"
awk '
    /^(error|warning): / { if (finding != "") print finding; finding = "sord_validate " $0 " |"; next }
    /^[ \t]+/ && finding != "" { sub(/^[ \t]+/, ""); finding = finding " " $0; next }
    { if (finding != "") print finding; finding = "" }
    END { if (finding != "") print finding }
' "$work/sord_validate.log" > "$work/findings"

own_display "$work"
"$lv2lint" -I "$bundle/" -S all "$uri" > "$work/lv2lint.log" 2>&1
status=$?
passes="$(grep -c '^ *\[PASS\]' "$work/lv2lint.log")"
if (( status > 128 )) || ! grep -q "^<$uri>" "$work/lv2lint.log" || (( passes == 0 )); then
    cat "$work/lv2lint.log"
    echo "FAILED: lv2lint did not check the plug-in (exit $status)"
    exit 1
fi
echo "lv2lint: $passes checks passed (exit $status)"
# A subject is the plug-in's URI, a port ({index : symbol}) or a parameter's URI, and its checks
# follow, indented further.
awk '
    /^(  )?[<{]/ { subject = $0; sub(/^ +/, "", subject); next }
    /^ +\[(FAIL|WARN|NOTE)\] / { level = $1; gsub(/[][]/, "", level); check = $0; sub(/^ +\[[A-Z]+\] +/, "", check)
                                 print "lv2lint " level " " subject ": " check }
' "$work/lv2lint.log" >> "$work/findings"

grep -v -E '^[[:space:]]*(#|$)' "$allowed" > "$work/allowed"
unexpected=0
while IFS= read -r finding; do
    if ! grep -q -E -x -f "$work/allowed" <<< "$finding"; then
        echo "not allowed: $finding"
        unexpected=$((unexpected + 1))
    fi
done < "$work/findings"
stale=0
while IFS= read -r pattern; do
    if ! grep -q -E -x -e "$pattern" "$work/findings"; then
        echo "allowed but no longer found: $pattern"
        stale=1
    fi
done < "$work/allowed"
echo "$(wc -l < "$work/findings") findings, $unexpected of them not on the allow-list"
if (( unexpected > 0 || stale )); then
    echo "FAILED: the findings differ from $allowed (logs: $work)"
    exit 1
fi
