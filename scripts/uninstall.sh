#!/usr/bin/env bash
# Removes what scripts/install.sh installed, and nothing else: the two bundles from ~/.vst3 and
# ~/.lv2 and the two programs from ~/.local/bin. The folders themselves stay.
# Usage: bash scripts/uninstall.sh
set -euo pipefail

installed=(
    "$HOME/.vst3/TAVRO Kaleidomorph.vst3"
    "$HOME/.lv2/TAVRO Kaleidomorph.lv2"
    "$HOME/.local/bin/tavro-kaleidomorph"
    "$HOME/.local/bin/kaleidomorph-render"
)

removed=0
for path in "${installed[@]}"; do
    if [[ -e "$path" || -L "$path" ]]; then
        rm -rf -- "$path"
        echo "removed $path"
        removed=$((removed + 1))
    fi
done
if (( removed == 0 )); then
    echo "uninstall: nothing to remove in $HOME"
fi
