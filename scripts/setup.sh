#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the project needs, in groups:
#   bash scripts/setup.sh                 what scripts/build.sh needs (the build and the demo)
#   bash scripts/setup.sh --with-tests    also what scripts/test.sh needs
#   bash scripts/setup.sh --with-hosts    also the hosts for the end-to-end tests (Ardour)
# The options can be combined. Only missing packages are installed; running it again does
# nothing. Uses sudo when not root.
set -euo pipefail

# The build: compiler and build tools, Debian's JUCE and the codecs it decodes with.
build_packages=(
    build-essential cmake ninja-build pkg-config git ccache
    juce-modules-source lv2-dev libflac-dev libvorbis-dev libogg-dev
)

# The tests and benchmarks: GoogleTest, Google Benchmark, a virtual display with fonts and a
# window manager, clang with its libFuzzer runtime for the state fuzzer, tools to look at plug-ins
# and audio, and what the outside validators build with (pluginval: ladspa-sdk; lv2lint: meson,
# lilv, libelf) and check with (sord_validate).
test_packages=(
    googletest libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils fonts-dejavu-core openbox
    clang libclang-rt-14-dev
    lilv-utils sox
    ladspa-sdk meson liblilv-dev libelf-dev libx11-dev sordi
)

# Hosts for the end-to-end tests; neither the build nor the rest of the tests need them.
host_packages=(
    ardour
)

packages=("${build_packages[@]}")
for option in "$@"; do
    case "$option" in
        --with-tests) packages+=("${test_packages[@]}") ;;
        --with-hosts) packages+=("${host_packages[@]}") ;;
        *) echo "setup: unknown option '$option' (use --with-tests and/or --with-hosts)" >&2; exit 2 ;;
    esac
done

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
