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
hz=$(getconf CLK_TCK)

wine_server_start
"$build/native-tools/bin/mxt52-sim" --link "$build/ports/com6" --log "$work/sim.log" --quiet \
    --no-stdin &
sim=$!
sleep 0.5
start=$(now)
"$build/wine-run" "$work/MXT52.EXE" &
program=$!
until grep -q " RC1$" "$work/sim.log" 2>/dev/null; do sleep 0.005; done
first=$(now)
echo "start to first reading: $(((first - start) / 1000000)) ms"
sleep 2
server=$(pgrep -f wineserver | head -n 1)
p0=$(ticks "$program")
s0=$(ticks "$server")
sleep "$seconds"
p1=$(ticks "$program")
s1=$(ticks "$server")
awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$hz" -v t="$seconds" 'BEGIN {
    printf "CPU while polling for %d s: program %.2f s (%.2f %%), wineserver %.2f s (%.2f %%)\n",
           t, p / hz, 100 * p / hz / t, s / hz, 100 * s / hz / t }'
"$build/wine-run" "$build/bin/mxt52-drive.exe" command "$MXT_DIALOG_TITLE" "$ID_MENU_EXIT" >/dev/null
exit_start=$(now)
wait "$program" || true
gone=$(now)
echo "Exit to program gone: $(((gone - exit_start) / 1000000)) ms (the driver posts Exit; its own start is not counted)"
grep -c " RC[1-6]$" "$work/sim.log" | sed "s/^/channel reads: /"
tail -n 2 "$work/sim.log"
kill $sim
wine_server_stop
