#!/usr/bin/env bash
# Where the program's start goes under Wine (run by hand): MXT52.EXE started
# against the simulator with its start trace on (MXT52_START_TRACE), a few
# times; each step of its start and each command the simulator received,
# in milliseconds from the moment the process was started, beside a bare
# Wine program's start (mxt52-bench-bare.exe, start to end).
# Usage: bench/start_trace.sh [starts, default 5]
# Needs a built windows-x64 tree (scripts/demo or scripts/check builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
starts=${1:-5}
build="$(pwd)/build/windows-x64"
scripts/lib/wine-prefix.sh "$build"
work="$build/start-trace"
rm -rf "$work"
mkdir -p "$work"
# MXT_FIGURES_PROGRAM: another folder with the four files (an older build,
# measured the same way for a before and after).
program_dir=${MXT_FIGURES_PROGRAM:-$build/bin}
for f in MXT52.EXE Quillon.dll Chimet.dll Keikoku.wav; do cp "$program_dir/$f" "$work/"; done
printf '%s\r\n' '[Setting]' 'Run=1' 'Com=6' 'AutoSet=1' 'Ac1=1' 'Ac3=1' >"$work/MXT52.ini"

. scripts/lib/wine-env.sh "$build"
xvfb-run -a -s "$MXT_XVFB_SCREEN" bench/lib/start-trace-on-display.sh "$build" "$work" "$starts"
