#!/usr/bin/env bash
# Figures of the real program under Wine against the simulator (run by hand):
#   start to first reading, CPU and wake-ups while polling (all threads and
#   each) beside a bare 1 ms Sleep loop run at the same time, with their
#   goals, the interval between channel reads on the wire, Exit to program
#   gone. Where the start's time goes: bench/start_trace.sh.
# Usage: bench/program_figures.sh [polling seconds, default 60]
# MXT_FIGURES_PROGRAM=DIR measures the MXT52.EXE (and its files) in DIR.
# Needs a built windows-x64 tree (scripts/demo or scripts/check builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
. bench/lib/program-work.sh figures

. scripts/lib/wine-env.sh "$build"
xvfb-run -a -s "$MXT_XVFB_SCREEN" bench/lib/program-figures-on-display.sh "$build" "$work" "$seconds"
