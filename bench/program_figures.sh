#!/usr/bin/env bash
# Figures of the real program under Wine against the simulator (run by hand):
#   start to first reading, CPU and wake-ups while polling (all threads and
#   each) beside a bare 1 ms Sleep loop run at the same time, with their
#   goals, the interval between channel reads on the wire, Exit to program
#   gone. Where the start's time goes: bench/start_trace.sh.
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
# MXT_FIGURES_PROGRAM: another folder with the four files (an older build,
# measured the same way for a before and after).
program_dir=${MXT_FIGURES_PROGRAM:-$build/bin}
for f in MXT52.EXE Quillon.dll Chimet.dll Keikoku.wav; do cp "$program_dir/$f" "$work/"; done
printf '%s\r\n' '[Setting]' 'Run=1' 'Com=6' 'AutoSet=1' 'Ac1=1' 'Ac3=1' >"$work/MXT52.ini"

. scripts/lib/wine-env.sh "$build"
xvfb-run -a -s "$MXT_XVFB_SCREEN" bench/lib/program-figures-on-display.sh "$build" "$work" "$seconds"
