#!/usr/bin/env bash
# Installs the Debian packages the program needs to build and run, with
# "--tests" also those its tests and benchmarks need, and with "--fuzz" the
# compiler and libFuzzer of the fuzz targets. Runs apt-get only when
# something is missing; as root, or through sudo.
set -euo pipefail

build_packages=(
    cmake g++ make pkg-config
    llvm-14                                  # llvm-rc, the resource compiler
    libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
    fonts-wine                               # the platform's bitmap fonts
    libxcb1-dev libxcb-shm0-dev libxcb-xkb-dev libxcb-xfixes0-dev libxkbcommon-x11-dev
    libxcb-randr0-dev libxcb-screensaver0-dev  # monitors; the X server's own blanking
    libpng-dev
    libsystemd0                              # the user's journal, loaded when the program says a line
    libwayland-dev wayland-protocols libxkbcommon-dev  # the Wayland screen: its client library and protocols,
    librust-wayland-protocols-dev                      # and the wlroots protocols' XML files
    libjpeg62-turbo-dev libexif-dev libwebp-dev libimagequant-dev zlib1g-dev  # the photo folder
)
test_packages=(
    libgtest-dev libbenchmark-dev
    xvfb xdotool                             # the program on a real X server
    x11-xserver-utils                        # xrandr and xset, to set up test servers
    icewm xautolock                          # a window manager, and an idle launcher
    sway grim wtype weston swaylock          # Wayland compositors to lock, a screenshot, typed keys, a locker to compare
    xwayland                                 # an Xwayland, on a headless Wayland compositor
    man-db groff-base lintian dpkg-dev file  # the manual page, and the Debian package
    g++-mingw-w64-x86-64 wine wine64         # the native saver, and Wine to run it on
    libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxinerama1  # what Wine's X driver loads
)
fuzz_packages=(
    clang libclang-rt-14-dev                 # libFuzzer and the sanitizers' run-time
    libomp-dev                               # OpenMP for clang, which the colour quantiser's workers use
)

packages=("${build_packages[@]}")
case "${1:-}" in
    --tests) packages+=("${test_packages[@]}") ;;
    --fuzz) packages+=("${fuzz_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "setup: these packages are missing and there is no sudo: ${missing[*]}" >&2
    exit 1
fi
echo "setup: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
