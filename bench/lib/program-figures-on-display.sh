#!/usr/bin/env bash
# The measuring half of bench/program_figures.sh, run on a (virtual) X
# display: starts the simulator and MXT52.EXE, and prints start to first
# reading, CPU while polling and Exit to program gone.
# Usage: program-figures-on-display.sh BUILD_DIR WORK_DIR SECONDS
set -euo pipefail
build=$1 work=$2 seconds=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/wine-env.sh" "$build"
. "$build/generated/mxt52_ids.sh"

now() { date +%s%N; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # utime + stime, clock ticks
# Voluntary context switches of all threads of a process: its wake-ups.
wakeups() { cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }
hz=$(getconf CLK_TCK)

wine_server_start || true  # a server of this prefix already running is fine
"$build/native-tools/bin/mxt52-sim" --link "$build/ports/com6" --log "$work/sim.log" --quiet \
    --no-stdin &
sim=$!
trap 'kill $sim 2>/dev/null || true; wine_server_stop >/dev/null 2>&1' EXIT
sleep 0.5
start=$(now)
"$build/wine-run" "$work/MXT52.EXE" &
program=$!
until grep -q " RC1$" "$work/sim.log" 2>/dev/null; do sleep 0.005; done
first=$(now)
echo "start to first reading: $(((first - start) / 1000000)) ms"
sleep 2
# The server of this prefix (other prefixes may have servers running).
server=
for pid in $(pgrep -f wineserver); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
        server=$pid
    fi
done
p0=$(ticks "$program")
s0=$(ticks "$server")
w0=$(wakeups "$program")
sleep "$seconds"
p1=$(ticks "$program")
s1=$(ticks "$server")
w1=$(wakeups "$program")
awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$hz" -v t="$seconds" -v w=$((w1 - w0)) 'BEGIN {
    printf "CPU while polling for %d s: program %.2f s (%.2f %%), wineserver %.2f s (%.2f %%)\n",
           t, p / hz, 100 * p / hz / t, s / hz, 100 * s / hz / t
    printf "program wake-ups while polling: %.1f/s (all its threads)\n", w / t
    printf "goal: program CPU while polling <= 0.5 %%: %s\n", (100 * p / hz / t <= 0.5) ? "met" : "NOT MET" }'
"$build/wine-run" "$build/bin/mxt52-drive.exe" command "$MXT_DIALOG_TITLE" "$ID_MENU_EXIT" >/dev/null
exit_start=$(now)
wait "$program" || true
gone=$(now)
echo "Exit to program gone: $(((gone - exit_start) / 1000000)) ms (the driver posts Exit; its own start is not counted)"
grep -c " RC[1-6]$" "$work/sim.log" | sed "s/^/channel reads: /"
# The interval between reads, from the times the simulator received them.
awk '/ RC[1-6]$/ { if (n++) print $1 - last; last = $1 }' "$work/sim.log" | sort -n | awk '
    { v[NR] = $1; sum += $1 }
    END {
        p99 = v[int(0.99 * (NR - 1) + 0.5) + 1]
        printf "interval between channel reads: n=%d mean %.2f ms, p99 %.2f ms, max %.2f ms\n",
               NR, sum / NR, p99, v[NR]
        printf "goal: mean 200-203 ms, p99 <= 210 ms: %s\n",
               (sum / NR >= 200 && sum / NR <= 203 && p99 <= 210) ? "met" : "NOT MET" }'
tail -n 2 "$work/sim.log"
