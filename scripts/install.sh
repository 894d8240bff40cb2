#!/usr/bin/env bash
# Copies the built plug-ins into the user's plug-in folders: the VST3 bundle to ~/.vst3,
# the LV2 bundle to ~/.lv2 and the Standalone to ~/.local/bin.
# Usage: bash scripts/install.sh [BUILD_FOLDER]   (default: build/release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"

artefacts=""
for config in Release RelWithDebInfo Debug; do
    if [[ -d "$build/Kaleidomorph_artefacts/$config" ]]; then
        artefacts="$build/Kaleidomorph_artefacts/$config"
        break
    fi
done
if [[ -z "$artefacts" ]]; then
    echo "install: no built plug-ins in $build (run bash scripts/build.sh first)" >&2
    exit 1
fi

install_bundle() {
    local bundle="$1" target="$2"
    mkdir -p "$target"
    rm -rf "$target/$(basename "$bundle")"
    cp -R "$bundle" "$target/"
    echo "installed $target/$(basename "$bundle")"
}

install_bundle "$artefacts/VST3/TAVRO Kaleidomorph.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/TAVRO Kaleidomorph.lv2" "$HOME/.lv2"
mkdir -p "$HOME/.local/bin"
cp "$artefacts/Standalone/TAVRO Kaleidomorph" "$HOME/.local/bin/tavro-kaleidomorph"
echo "installed $HOME/.local/bin/tavro-kaleidomorph"
