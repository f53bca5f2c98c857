#!/usr/bin/env bash
# Figures of the real program under Wine against the simulator (run by hand):
#   start to first reading, CPU while polling, Exit to program gone.
# Usage: bench/program_figures.sh [polling seconds, default 60]
# Needs a built windows-x64 tree (scripts/demo or scripts/check builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build="$(pwd)/build/windows-x64"
scripts/lib/wine-prefix.sh "$build"
work="$build/figures"
rm -rf "$work"
mkdir -p "$work"
for f in MXT52.EXE Quillon.dll Chimet.dll Keikoku.wav; do cp "$build/bin/$f" "$work/"; done
printf '%s\r\n' '[Setting]' 'Run=1' 'Com=6' 'AutoSet=1' 'Ac1=1' 'Ac3=1' >"$work/MXT52.ini"

export B="$build" W="$work" S="$seconds"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    export WINEPREFIX="$B/wineprefix" WINEDEBUG=-all
    now() { date +%s%N; }
    ticks() { awk "{print \$14 + \$15}" "/proc/$1/stat"; }  # utime + stime, clock ticks
    hz=$(getconf CLK_TCK)
    /usr/lib/wine/wineserver -p
    /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
    "$B/native-tools/bin/mxt52-sim" --link "$B/ports/com6" --log "$W/sim.log" --quiet --no-stdin &
    sim=$!
    sleep 0.5
    start=$(now)
    "$B/wine-run" "$W/MXT52.EXE" &
    program=$!
    until grep -q " RC1$" "$W/sim.log" 2>/dev/null; do sleep 0.005; done
    first=$(now)
    echo "start to first reading: $(( (first - start) / 1000000 )) ms"
    sleep 2
    server=$(pgrep -f wineserver | head -n 1)
    p0=$(ticks "$program"); s0=$(ticks "$server")
    sleep "$S"
    p1=$(ticks "$program"); s1=$(ticks "$server")
    awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$hz" -v t="$S" "BEGIN {
        printf \"CPU while polling for %d s: program %.2f s (%.2f %%), wineserver %.2f s (%.2f %%)\n\",
               t, p / hz, 100 * p / hz / t, s / hz, 100 * s / hz / t }"
    "$B/wine-run" "$B/bin/mxt52-drive.exe" command "MXT設定" 32775 >/dev/null
    exit_start=$(now)
    wait "$program" || true
    gone=$(now)
    echo "Exit to program gone: $(( (gone - exit_start) / 1000000 )) ms (the driver posts Exit; its own start is not counted)"
    grep -c " RC[1-6]$" "$W/sim.log" | sed "s/^/channel reads: /"
    tail -n 2 "$W/sim.log"
    kill $sim
    /usr/lib/wine/wineserver -k || true
'
