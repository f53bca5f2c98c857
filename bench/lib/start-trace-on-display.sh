#!/usr/bin/env bash
# The measuring half of bench/start_trace.sh, run on a (virtual) X display.
# Usage: start-trace-on-display.sh BUILD_DIR WORK_DIR STARTS
set -euo pipefail
build=$1 work=$2 starts=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/wine-env.sh" "$build"
. "$build/generated/mxt52_ids.sh"

wine_server_start || true  # a server of this prefix already running is fine
"$build/native-tools/bin/mxt52-sim" --link "$build/ports/com6" --log "$work/sim.log" --quiet \
    --no-stdin &
sim=$!
trap 'kill $sim 2>/dev/null || true; wine_server_stop >/dev/null 2>&1' EXIT
sleep 0.5

# Starts a command and writes the moment it was started (CLOCK_MONOTONIC, ms,
# the simulator log's clock) to the file named first.
launch() {
    python3 -c 'import os, sys, time
open(sys.argv[1], "w").write("%.3f\n" % (time.clock_gettime(time.CLOCK_MONOTONIC) * 1000))
os.execv(sys.argv[2], sys.argv[2:])' "$@"
}

# A bare Wine program, start to end, the same number of times.
for i in $(seq "$starts"); do
    launch "$work/bare-launch" "$build/wine-run" "$build/bin/mxt52-bench-bare.exe" </dev/null
    python3 -c 'import time; print("%.3f" % (time.clock_gettime(time.CLOCK_MONOTONIC) * 1000))' \
        >"$work/bare-end"
    echo "$(cat "$work/bare-launch") $(cat "$work/bare-end")" >>"$work/bare.txt"
done

for i in $(seq "$starts"); do
    : >"$work/sim.log"
    rm -f "$work/trace.txt"
    MXT52_START_TRACE="Z:${work//\//\\}\\trace.txt" launch "$work/launch" "$build/wine-run" \
        "$work/MXT52.EXE" &
    program=$!
    for _ in $(seq 1000); do  # 10 s at most
        grep -q "^first reading shown" "$work/trace.txt" 2>/dev/null && break
        if grep -q " RC1$" "$work/sim.log"; then
            sleep 0.3  # the steps after it (a build without the trace writes none)
            break
        fi
        sleep 0.01
    done
    touch "$work/trace.txt"
    # Wine's performance counter, which the program's steady clock reads, runs
    # on CLOCK_MONOTONIC_RAW; the simulator's log and the launch time on
    # CLOCK_MONOTONIC: the difference is read now.
    python3 - "$work/launch" "$work/trace.txt" "$work/sim.log" "$i" >>"$work/starts.txt" <<'PY'
import sys, time
offset = (time.clock_gettime(time.CLOCK_MONOTONIC) - time.clock_gettime(time.CLOCK_MONOTONIC_RAW)) * 1000
launch = float(open(sys.argv[1]).read())
rows = []
for line in open(sys.argv[2]):
    step, ms = line.strip().rsplit(" ", 1)
    rows.append((float(ms) + offset - launch, step))
seen = set()
for line in open(sys.argv[3]):
    parts = line.split()
    if len(parts) >= 2 and not parts[0][0].isalpha():
        command = parts[1][:2] if parts[1].startswith(("SC", "RC")) else parts[1]
        if command not in seen:
            seen.add(command)
            rows.append((float(parts[0]) - launch, "wire: " + parts[1]))
for ms, step in sorted(rows):
    print("%s %.1f %s" % (sys.argv[4], ms, step))
PY
    "$build/wine-run" "$build/bin/mxt52-drive.exe" command "$MXT_DIALOG_TITLE" "$ID_MENU_EXIT" \
        >/dev/null
    wait "$program" || true
done

python3 - "$work/bare.txt" "$work/starts.txt" <<'PY'
import sys, statistics
bare = [float(b) - float(a) for a, b in (l.split() for l in open(sys.argv[1]))]
starts = {}
for line in open(sys.argv[2]):
    run, ms, step = line.rstrip("\n").split(" ", 2)
    starts.setdefault(run, []).append((float(ms), step))
print("bare Wine program, start to end: median %.0f ms (%s)" % (
    statistics.median(bare), ", ".join("%.0f" % b for b in bare)))
steps = {}
for run, rows in starts.items():
    for ms, step in rows:
        steps.setdefault(step, []).append(ms)
order = sorted(steps, key=lambda s: statistics.median(steps[s]))
print("the program's start, ms after the process was started (median, min-max of %d starts):" % len(starts))
for step in order:
    v = steps[step]
    print("  %7.1f  (%6.1f-%6.1f)  %s" % (statistics.median(v), min(v), max(v), step))
wire = steps.get("wire: RC1", [])
shown = steps.get("first reading shown", [])
if not wire:
    print("no reading reached the wire: NOT MET")
    sys.exit(1)
first = statistics.median(wire)
beyond = first - statistics.median(bare)
print("start to the first reading on the wire: median %.0f ms, %.0f ms beyond a bare program's start"
      % (first, beyond))
print("goal: within 250 ms beyond a bare program's start: %s" % ("met" if beyond <= 250 else "NOT MET"))
if shown:
    after = statistics.median(s - w for s, w in zip(shown, wire))
    print("first reading shown after it came on the wire: median %.0f ms" % after)
PY
