#!/usr/bin/env bash
# Installs with apt-get whatever the build, the tests and the demo need and the
# machine lacks. Idempotent and quiet when everything is there.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev clang-format python3
    libgtest-dev libgmock-dev googletest
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
    # Without its preloader Wine reserves the Windows address space only after
    # the C library's heap is placed; with the kernel's heap randomisation
    # about one start in ten thousand finds the heap where Windows' shared page
    # must go and dies at once, silently under WINEDEBUG=-all.
    wine64 wine64-preloader xvfb xauth x11-utils xdotool imagemagick fonts-noto-cjk
    nsis p7zip-full
    nlohmann-json3-dev libcli11-dev
    libmosquitto-dev mosquitto mosquitto-clients openssl
    tzdata  # the rule engine's tests run on real time zones (America/New_York, Europe/Berlin)
    # libmosquitto for mingw is built from Debian's source package (apt-get source).
    dpkg-dev debian-archive-keyring
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
