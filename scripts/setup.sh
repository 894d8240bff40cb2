#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that the build, the tests and the demo need.
# Only missing packages are installed; running it again does nothing. Uses sudo when not root.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config git ccache
    juce-modules-source lv2-dev libflac-dev libvorbis-dev libogg-dev
    # tests and benchmarks
    googletest libgtest-dev libbenchmark-dev xvfb xauth x11-utils fonts-dejavu-core
    # coverage-guided fuzzing of the state reader (libFuzzer), for developers
    clang libclang-rt-14-dev
    # looking at plug-ins and audio
    lilv-utils sox
)
# Hosts for the end-to-end tests; the main job does not need them.
if [[ "${1:-}" == "--with-hosts" ]]; then
    packages+=(ardour)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if (( ${#missing[@]} == 0 )); then
    echo "setup: all ${#packages[@]} packages are installed"
    exit 0
fi

sudo=()
if (( EUID != 0 )); then
    sudo=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
