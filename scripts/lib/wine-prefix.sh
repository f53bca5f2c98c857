#!/usr/bin/env bash
# Prepares the private Wine prefixes of a Windows build tree: created once,
# then reused. Usage: wine-prefix.sh BUILD_DIR [DPI...]  (default: 96 144)
#
# BUILD_DIR/wineprefix is the one every test and the demo run in (96 DPI);
# BUILD_DIR/wineprefix-144dpi is the same with the display at 144 DPI
# (LogPixels), for the layout tests and the scaled screenshots. Wine reads
# the DPI once per prefix, so a scaled run needs a prefix of its own rather
# than a change to the shared one while other tests run in it.
#
# What it sets, and why:
# - Graphics "x11,null": a real window under an X display (Xvfb in tests),
#   the null driver when there is none.
# - X11 Managed=N: without a window manager every closing window would wait 2 s.
# - Audio "": no ALSA noise; PlaySound then fails fast, which the program tolerates.
# - Japanese dialog fonts mapped to Noto Sans CJK JP, so texts are not boxes.
# - COM3..COM9 mapped to BUILD_DIR/ports/comN: a simulator (or the demo) puts a
#   symlink to its pseudo-terminal there, so the mapping never changes.
set -euo pipefail

build=$(cd "$1" && pwd)
shift
dpis=("$@")
[ ${#dpis[@]} -eq 0 ] && dpis=(96 144)
lib=$(dirname "${BASH_SOURCE[0]}")

# make_prefix DPI
make_prefix() {
    local dpi=$1
    . "$lib/wine-env.sh" "$build" "$dpi"
    local prefix=$WINEPREFIX wine=$WINE server=$WINESERVER
    local stamp="$prefix/.mxt-ready-3"
    [ -f "$stamp" ] && return 0

    mkdir -p "$prefix" "$build/ports"
    env -u DISPLAY "$wine" wineboot -i >/dev/null 2>&1 || true
    "$server" -w

    reg=$(mktemp --suffix=.reg)
    trap 'rm -f "$reg"' EXIT
    {
        printf 'Windows Registry Editor Version 5.00\r\n\r\n'
        printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="x11,null"\r\n"Audio"=""\r\n\r\n'
        printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n"Decorated"="Y"\r\n\r\n'
        printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
        for f in 'ＭＳ ゴシック' 'MS Gothic' 'MS Shell Dlg' 'MS Shell Dlg 2' 'ＭＳ Ｐゴシック' 'MS UI Gothic'; do
            printf '"%s"="Noto Sans CJK JP"\r\n' "$f"
        done
        printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
        # REG_MULTI_SZ as hex(7): UTF-16LE strings, each NUL-terminated, then a final NUL.
        hex=$(printf 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP\0\0' | iconv -f UTF-8 -t UTF-16LE |
              od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
        for f in Tahoma 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif' 'Segoe UI'; do
            printf '"%s"=hex(7):%s\r\n' "$f" "$hex"
        done
        printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
        for n in 3 4 5 6 7 8 9; do
            printf '"COM%d"="%s"\r\n' "$n" "$build/ports/com$n"
        done
        # The display's DPI, where Wine and Windows look for it.
        printf '\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"LogPixels"=dword:%08x\r\n' "$dpi"
        printf '\r\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts]\r\n'
        printf '"LogPixels"=dword:%08x\r\n\r\n' "$dpi"
    } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } > "$reg"

    env -u DISPLAY "$wine" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
    rm -f "$reg"
    "$server" -k || true
    "$server" -w
    touch "$stamp"
}

# Each prefix has its own server: they are made side by side.
pids=()
for dpi in "${dpis[@]}"; do
    make_prefix "$dpi" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
exit $status
