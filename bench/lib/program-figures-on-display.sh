#!/usr/bin/env bash
# The measuring half of bench/program_figures.sh, run on a (virtual) X
# display: starts the simulator and MXT52.EXE, and prints start to first
# reading, CPU and wake-ups while polling (each thread's too) beside a bare
# 1 ms Sleep loop run at the same time, and Exit to program gone.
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
# One line per thread: its id and its voluntary context switches.
thread_wakeups() {
    for task in /proc/"$1"/task/*; do
        echo "${task##*/} $(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null)"
    done
}
hz=$(getconf CLK_TCK)

wine_server_start || true  # a server of this prefix already running is fine
"$build/native-tools/bin/mxt52-sim" --link "$build/ports/com6" --log "$work/sim.log" --quiet \
    --no-stdin &
sim=$!
loop=
trap 'kill $sim ${loop:-} 2>/dev/null || true; wine_server_stop >/dev/null 2>&1' EXIT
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
# The yardstick beside it, measured over the same seconds.
"$build/wine-run" "$build/bin/mxt52-bench-bare.exe" --sleep-loop </dev/null >/dev/null 2>&1 &
loop=$!
sleep 1
p0=$(ticks "$program")
s0=$(ticks "$server")
l0=$(ticks "$loop")
w0=$(wakeups "$program")
lw0=$(wakeups "$loop")
thread_wakeups "$program" >"$work/threads0"
sleep "$seconds"
p1=$(ticks "$program")
s1=$(ticks "$server")
l1=$(ticks "$loop")
w1=$(wakeups "$program")
lw1=$(wakeups "$loop")
thread_wakeups "$program" >"$work/threads1"
kill "$loop" 2>/dev/null || true
loop=
awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v l=$((l1 - l0)) -v hz="$hz" -v t="$seconds" \
    -v w=$((w1 - w0)) -v lw=$((lw1 - lw0)) 'BEGIN {
    printf "CPU while polling for %d s: program %.2f s (%.2f %%), wineserver %.2f s (%.2f %%)\n",
           t, p / hz, 100 * p / hz / t, s / hz, 100 * s / hz / t
    printf "a bare 1 ms Sleep loop beside it: %.2f s (%.2f %%), %.0f wake-ups/s\n",
           l / hz, 100 * l / hz / t, lw / t
    printf "program wake-ups while polling: %.1f/s (all its threads)\n", w / t
    ratio = l > 0 ? p / l : 0
    printf "goal: program CPU <= 0.2x the loop'"'"'s: %.2fx, %s\n", ratio,
           (l > 0 && ratio <= 0.2) ? "met" : "NOT MET"
    printf "goal: program wake-ups <= 30/s: %s\n", (w / t <= 30) ? "met" : "NOT MET" }'
# Each thread: the first is the window's (the process's own id).
join "$work/threads0" "$work/threads1" | awk -v t="$seconds" -v main="$program" '{
    printf "  thread %s%s: %.1f wake-ups/s\n", $1, ($1 == main ? " (window)" : ""), ($3 - $2) / t }'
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
