#!/usr/bin/env bash
# Figures of the real program under Wine against the simulator (run by hand):
#   start to first reading, CPU and wake-ups while polling, the interval
#   between channel reads on the wire, Exit to program gone.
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
    # Voluntary context switches of all threads of a process: its wake-ups.
    wakeups() { cat /proc/$1/task/*/status | awk "/^voluntary_ctxt_switches/ {n += \$2} END {print n}"; }
    hz=$(getconf CLK_TCK)
    /usr/lib/wine/wineserver -p || true  # already running is fine
    /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
    "$B/native-tools/bin/mxt52-sim" --link "$B/ports/com6" --log "$W/sim.log" --quiet --no-stdin &
    sim=$!
    trap "kill \$sim 2>/dev/null || true; /usr/lib/wine/wineserver -k 2>/dev/null || true" EXIT
    sleep 0.5
    start=$(now)
    "$B/wine-run" "$W/MXT52.EXE" &
    program=$!
    until grep -q " RC1$" "$W/sim.log" 2>/dev/null; do sleep 0.005; done
    first=$(now)
    echo "start to first reading: $(( (first - start) / 1000000 )) ms"
    sleep 2
    # The server of this prefix (other prefixes may have servers running).
    server=
    for pid in $(pgrep -f wineserver); do
        if tr "\0" "\n" <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
            server=$pid
        fi
    done
    p0=$(ticks "$program"); s0=$(ticks "$server"); w0=$(wakeups "$program")
    sleep "$S"
    p1=$(ticks "$program"); s1=$(ticks "$server"); w1=$(wakeups "$program")
    awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$hz" -v t="$S" -v w=$((w1 - w0)) "BEGIN {
        printf \"CPU while polling for %d s: program %.2f s (%.2f %%), wineserver %.2f s (%.2f %%)\n\",
               t, p / hz, 100 * p / hz / t, s / hz, 100 * s / hz / t
        printf \"program wake-ups while polling: %.1f/s (all its threads)\n\", w / t
        printf \"goal: program CPU while polling <= 0.5 %%: %s\n\", (100 * p / hz / t <= 0.5) ? \"met\" : \"NOT MET\" }"
    "$B/wine-run" "$B/bin/mxt52-drive.exe" command "MXT設定" 32775 >/dev/null
    exit_start=$(now)
    wait "$program" || true
    gone=$(now)
    echo "Exit to program gone: $(( (gone - exit_start) / 1000000 )) ms (the driver posts Exit; its own start is not counted)"
    grep -c " RC[1-6]$" "$W/sim.log" | sed "s/^/channel reads: /"
    # The interval between reads, from the times the simulator received them.
    awk "/ RC[1-6]\$/ { if (n++) print \$1 - last; last = \$1 }" "$W/sim.log" | sort -n | awk "
        { v[NR] = \$1; sum += \$1 }
        END {
            p99 = v[int(0.99 * (NR - 1) + 0.5) + 1]
            printf \"interval between channel reads: n=%d mean %.2f ms, p99 %.2f ms, max %.2f ms\n\",
                   NR, sum / NR, p99, v[NR]
            printf \"goal: mean 200-203 ms, p99 <= 210 ms: %s\n\",
                   (sum / NR >= 200 && sum / NR <= 203 && p99 <= 210) ? \"met\" : \"NOT MET\" }"
    tail -n 2 "$W/sim.log"
'
