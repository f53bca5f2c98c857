#!/usr/bin/env bash
# Where the program's start goes under Wine (run by hand): MXT52.EXE started
# against the simulator with its start trace on (MXT52_START_TRACE), a few
# times; each step of its start and each command the simulator received,
# in milliseconds from the moment the process was started, beside a bare
# Wine program's start (mxt52-bench-bare.exe, start to end).
# Usage: bench/start_trace.sh [starts, default 5]
# MXT_FIGURES_PROGRAM=DIR measures the MXT52.EXE (and its files) in DIR (a
# build without the trace shows the commands on the wire only).
# Needs a built windows-x64 tree (scripts/demo or scripts/check builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
starts=${1:-5}
. bench/lib/program-work.sh start-trace

. scripts/lib/wine-env.sh "$build"
xvfb-run -a -s "$MXT_XVFB_SCREEN" bench/lib/start-trace-on-display.sh "$build" "$work" "$starts"
