#!/usr/bin/env bash
# Copies the built plug-ins and programs into the user's folders: the VST3 bundle to ~/.vst3,
# the LV2 bundle to ~/.lv2, the Standalone (as tavro-kaleidomorph) and the renderer
# (kaleidomorph-render) to ~/.local/bin. scripts/uninstall.sh removes exactly these again.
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

install_program() {
    local program="$1" name="$2"
    mkdir -p "$HOME/.local/bin"
    cp "$program" "$HOME/.local/bin/$name"
    echo "installed $HOME/.local/bin/$name"
}

install_bundle "$artefacts/VST3/TAVRO Kaleidomorph.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/TAVRO Kaleidomorph.lv2" "$HOME/.lv2"
install_program "$artefacts/Standalone/TAVRO Kaleidomorph" tavro-kaleidomorph
if [[ -x "$build/tools/kaleidomorph-render" ]]; then
    install_program "$build/tools/kaleidomorph-render" kaleidomorph-render
else
    echo "install: no renderer in $build/tools (built with KAL_BUILD_TOOLS=OFF?); skipped it" >&2
fi

case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) echo "note: $HOME/.local/bin is not on your PATH; add it to run tavro-kaleidomorph and kaleidomorph-render by name" ;;
esac
