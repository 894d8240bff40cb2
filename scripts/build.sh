#!/usr/bin/env bash
# The main job: installs what is missing, builds everything in Release and renders the
# built-in demo through the plug-in into out/demo/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
jobs="${KAL_JOBS:-$(nproc)}"
# Compiler cache shared between clones and build folders: paths are hashed relative to the
# repository, and the cache is large enough for the plain and the sanitizer builds together.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAL_BUILD_TESTS=OFF -DKAL_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$jobs"

artefacts="$build/Kaleidomorph_artefacts/Release"
renderer="$build/tools/kaleidomorph-render"
if [[ -x "$renderer" ]]; then
    rm -rf "$root/out/demo"
    mkdir -p "$root/out/demo"
    "$renderer" "$root/out/demo"
    echo
    echo "Demo renders:   $root/out/demo/"
fi

echo "VST3 bundle:    $artefacts/VST3/TAVRO Kaleidomorph.vst3"
echo "LV2 bundle:     $artefacts/LV2/TAVRO Kaleidomorph.lv2"
echo "Standalone:     $artefacts/Standalone/TAVRO Kaleidomorph"
echo "Install them with: bash scripts/install.sh"
