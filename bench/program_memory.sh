#!/usr/bin/env bash
# Peak memory of the real program under Wine (run by hand): MXT52.EXE started
# beside an energy log of YEARS years of hourly rows (0: no log) and
# connected to the simulator; its VmHWM (peak resident) and VmRSS from /proc
# once the readings come, then with the energy window open, closed, opened
# again and closed again; /proc/PID/smaps of each step is kept in
# BUILD_DIR/memory-figures (which mappings grew: heap, fonts, the window's
# surface).
# Usage: bench/program_memory.sh [YEARS, default 10] [BUILD_DIR]
# Needs a built windows-x64 tree (scripts/demo or scripts/check builds it).
# MXT_MEMORY_FILES: the folder of the program and its libraries, absolute or
# in BUILD_DIR (default bin; dist: the shipped files, without debug
# information).
set -euo pipefail
cd "$(dirname "$0")/.."
years=${1:-10}
build=$(cd "${2:-build/windows-x64}" && pwd)
scripts/lib/wine-prefix.sh "$build"
work="$build/memory-figures"
rm -rf "$work"
mkdir -p "$work"
files=${MXT_MEMORY_FILES:-bin}
[[ $files = /* ]] || files="$build/$files"
for f in MXT52.EXE Quillon.dll Chimet.dll Keikoku.wav; do cp "$files/$f" "$work/"; done
printf '%s\r\n' '[Setting]' 'Run=1' 'Com=6' 'AutoSet=1' >"$work/MXT52.ini"

# The log as the program writes it, the `years` years before this one.
if [ "$years" -gt 0 ]; then
    log="$work/MXT52-energy.csv"
    printf '\xEF\xBB\xBF%s\r\n' '日時,コンセント,電力量(Wh),料金(円)' >"$log"
    awk -v first=$(($(date +%Y) - years)) -v years="$years" 'BEGIN {
        split("31 28 31 30 31 30 31 31 30 31 30 31", dim, " ")
        for (y = first; y < first + years; y++) for (m = 1; m <= 12; m++) {
            days = dim[m] + (m == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))
            for (d = 1; d <= days; d++) for (h = 0; h < 24; h++) for (o = 1; o <= 6; o++) {
                mwh = (h * 7919 + d * 104729 + o * 1299709) % 1000000
                yen = int(mwh * 27 / 1000)
                printf "%04d-%02d-%02d %02d:00,%d,%d.%03d,%d.%03d\r\n", y, m, d, h, o,
                       int(mwh / 1000), mwh % 1000, int(yen / 1000), yen % 1000
            }
        }
    }' >>"$log"
    echo "log: $(($(wc -l <"$log") - 1)) rows, $(stat -c %s "$log") bytes"
else
    echo "no log"
fi

. scripts/lib/wine-env.sh "$build"
xvfb-run -a -s "$MXT_XVFB_SCREEN" bash -c '
    set -euo pipefail
    root=$1 build=$2 work=$3
    . "$root/scripts/lib/wine-env.sh" "$build"
    . "$build/generated/mxt52_ids.sh"
    memory() { awk "/^VmHWM|^VmRSS/ {printf \"%s %.1f MB  \", \$1, \$2 / 1024} END {print \"\"}" "/proc/$1/status"; }
    wine_server_start || true
    "$build/native-tools/bin/mxt52-sim" --link "$build/ports/com6" --log "$work/sim.log" \
        --quiet --no-stdin &
    sim=$!
    trap "kill $sim 2>/dev/null || true; wine_server_stop >/dev/null 2>&1" EXIT
    sleep 0.5
    "$build/wine-run" "$work/MXT52.EXE" &
    program=$!
    until grep -q " RC1$" "$work/sim.log" 2>/dev/null; do sleep 0.01; done
    sleep 3
    echo "connected, reading:      $(memory "$program")"
    cp "/proc/$program/smaps" "$work/smaps-reading"
    drive() { "$build/wine-run" "$build/bin/mxt52-drive.exe" "$@" >/dev/null; }
    for round in 1 2; do
        drive command "$MXT_DIALOG_TITLE" "$ID_MENU_ENERGY"
        sleep 3
        echo "energy window open:      $(memory "$program")"
        cp "/proc/$program/smaps" "$work/smaps-window-$round"
        drive command "$MXT_ENERGY_TITLE" 2  # IDCANCEL: the window closes
        drive gone "$MXT_ENERGY_TITLE" 5000
        sleep 2
        echo "energy window closed:    $(memory "$program")"
        cp "/proc/$program/smaps" "$work/smaps-closed-$round"
    done
    "$build/wine-run" "$build/bin/mxt52-drive.exe" command "$MXT_DIALOG_TITLE" "$ID_MENU_EXIT" >/dev/null
    wait "$program" || true
' memory "$(pwd)" "$build" "$work"
