#!/usr/bin/env bash
# check-install-scripts.sh SOURCE BUILD HOME_FOLDER
# scripts/install.sh into an empty home folder that already holds another plug-in and program,
# then scripts/uninstall.sh: everything arrives, the installed renderer runs, and uninstalling
# removes exactly what was installed.
set -euo pipefail
source="$1" build="$2" home="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$home"
mkdir -p "$home/.vst3/Other.vst3" "$home/.lv2/other.lv2" "$home/.local/bin"
echo keep > "$home/.vst3/Other.vst3/file"
echo keep > "$home/.lv2/other.lv2/manifest.ttl"
echo keep > "$home/.local/bin/other-tool"
before="$(cd "$home" && find . | sort)"

export HOME="$home"
bash "$source/scripts/install.sh" "$build"

config_dir=""
for config in Release RelWithDebInfo Debug; do
    [[ -n "$config_dir" || ! -d "$build/Kaleidomorph_artefacts/$config" ]] || config_dir="$build/Kaleidomorph_artefacts/$config"
done
diff -r "$config_dir/VST3/TAVRO Kaleidomorph.vst3" "$home/.vst3/TAVRO Kaleidomorph.vst3" || fail "VST3 bundle differs"
diff -r "$config_dir/LV2/TAVRO Kaleidomorph.lv2" "$home/.lv2/TAVRO Kaleidomorph.lv2" || fail "LV2 bundle differs"
cmp "$config_dir/Standalone/TAVRO Kaleidomorph" "$home/.local/bin/tavro-kaleidomorph" || fail "Standalone differs"
[[ -x "$home/.local/bin/tavro-kaleidomorph" ]] || fail "Standalone not executable"
version="$("$home/.local/bin/kaleidomorph-render" --version)" || fail "installed renderer does not run"
[[ "$version" == "TAVRO Kaleidomorph "* ]] || fail "installed renderer printed: $version"

# Installing again replaces the bundles rather than nesting them.
bash "$source/scripts/install.sh" "$build" > /dev/null
[[ ! -e "$home/.vst3/TAVRO Kaleidomorph.vst3/TAVRO Kaleidomorph.vst3" ]] || fail "second install nested the bundle"

bash "$source/scripts/uninstall.sh"
after="$(cd "$home" && find . | sort)"
[[ "$before" == "$after" ]] || fail "uninstall did not leave the home folder as it was:
$(diff <(echo "$before") <(echo "$after"))"
bash "$source/scripts/uninstall.sh" | grep -q "nothing to remove" || fail "a second uninstall did not say there was nothing left"
echo "install.sh and uninstall.sh: ok"
