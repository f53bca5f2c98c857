#!/usr/bin/env bash
# Figures of the control channel under Wine (run by hand): the running
# MXT52.EXE against the simulator, mxt52-bench-ctl.exe as its client.
#   - 1,000 requests in a row (some malformed or abandoned): the program's
#     handle count before and after;
#   - a set request written into the pipe to its set-outlets line on the
#     wire (the simulator's log), and to the confirmed reply.
# Usage: bench/ctl_figures.sh [requests, default 1000] [switches, default 50]
# Needs a built windows-x64 tree. MXT52_PROGRAM_DIR names a folder with
# another MXT52.EXE and its files (an older build, say) to measure instead
# of the tree's, with the same client.
set -euo pipefail
cd "$(dirname "$0")/.."
requests=${1:-1000}
switches=${2:-50}
build="$(pwd)/build/windows-x64"
program_dir=${MXT52_PROGRAM_DIR:-$build/bin}
scripts/lib/wine-prefix.sh "$build"
work="$build/ctl-figures"
rm -rf "$work"
mkdir -p "$work"
for f in MXT52.EXE Quillon.dll Chimet.dll Keikoku.wav; do cp "$program_dir/$f" "$work/"; done
echo "program: $program_dir/MXT52.EXE"
printf '%s\r\n' '[Setting]' 'Run=1' 'Com=7' 'AutoSet=0' >"$work/MXT52.ini"
sim="$build/native-tools/bin/mxt52-sim"
[ -x "$sim" ] || sim="$(pwd)/build/native/bin/mxt52-sim"

. scripts/lib/wine-env.sh "$build"
. "$build/generated/mxt52_ids.sh"
wine_server_start || true  # a server of this prefix already running is fine
"$sim" --link "$build/ports/com7" --log "$work/sim.log" --quiet --no-stdin &
simpid=$!
sleep 0.5
env -u DISPLAY "$build/wine-run" "$work/MXT52.EXE" </dev/null >/dev/null 2>&1 &
program=$!
until grep -q " RC1$" "$work/sim.log" 2>/dev/null; do sleep 0.05; done
fds() { ls "/proc/$(pgrep -f 'ctl-figures/MXT52.EXE' | head -n 1)/fd" | wc -l; }
fd0=$(fds)
"$build/wine-run" "$build/bin/mxt52-bench-ctl.exe" --requests "$requests" --switches "$switches" \
    </dev/null >"$work/bench.out"
fd1=$(fds)
grep -v '^rt ' "$work/bench.out"
echo "Linux descriptors of the program's process: before $fd0 after $fd1"
"$build/wine-run" "$build/bin/mxt52-drive.exe" command "$MXT_DIALOG_TITLE" "$ID_MENU_EXIT" >/dev/null 2>&1 || true
wait "$program" || true
kill "$simpid" || true
# Wine's QueryPerformanceCounter runs on CLOCK_MONOTONIC_RAW, the
# simulator's log on CLOCK_MONOTONIC: the difference is read now.
python3 - "$work/bench.out" "$work/sim.log" <<'PY'
import sys, time
offset = (time.clock_gettime(time.CLOCK_MONOTONIC) - time.clock_gettime(time.CLOCK_MONOTONIC_RAW)) * 1000
sends = [l.split() for l in open(sys.argv[1]) if l.startswith("rt ")]
wire = [float(l.split()[0]) for l in open(sys.argv[2]) if l.split()[1:2] and l.split()[1].startswith("SC")]
to_wire, to_reply, failed = [], [], 0
for _, sent, back, ok in sends:
    sent = float(sent) + offset
    after = [t for t in wire if t >= sent]
    if ok != "ok" or not after:
        failed += 1
        continue
    to_wire.append(after[0] - sent)
    to_reply.append(float(back) + offset - sent)
def stats(name, values, goal=None):
    values = sorted(values)
    if not values:
        print(name, "none"); return
    p = lambda q: values[min(len(values) - 1, int(q * len(values)))]
    print(f"{name}: mean {sum(values)/len(values):.1f} ms, median {p(0.5):.1f}, p99 {p(0.99):.1f}, max {values[-1]:.1f} ({len(values)} requests)")
    if goal is not None:
        print(f"  p50 {p(0.5):.2f} ms, p99 {p(0.99):.2f} ms (goal p99 <= {goal:g} ms): {'met' if p(0.99) <= goal else 'NOT met'}")
stats("set request to the set-outlets line on the wire", to_wire, 5)
stats("set request to the confirmed reply", to_reply)
print("failed:", failed)
PY
wine_server_stop
