#!/usr/bin/env bash
# What Wine itself maps for the program's windows (run by hand, beside
# bench/program_memory.sh): mxt52-bench-wine-window.exe makes the program's
# main dialog (hidden) and opens, closes and opens again the energy window's
# template, with none of the program's code; its VmHWM (peak resident) and
# VmRSS from /proc at each step, read as program_memory.sh reads the
# program's, and /proc/PID/smaps of each step kept in BUILD_DIR/wine-window-figures.
# Usage: bench/wine_window_memory.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/windows-x64}" && pwd)
scripts/lib/wine-prefix.sh "$build"
work="$build/wine-window-figures"
rm -rf "$work"
mkdir -p "$work"
. scripts/lib/wine-env.sh "$build"
xvfb-run -a -s "$MXT_XVFB_SCREEN" bash -c '
    set -euo pipefail
    root=$1 build=$2 work=$3
    . "$root/scripts/lib/wine-env.sh" "$build"
    memory() { awk "/^VmHWM|^VmRSS/ {printf \"%s %.1f MB  \", \$1, \$2 / 1024} END {print \"\"}" "/proc/$1/status"; }
    wine_server_start || true
    trap "wine_server_stop >/dev/null 2>&1" EXIT
    exec 3< <(exec "$build/wine-run" "$build/bin/mxt52-bench-wine-window.exe")
    program=$!
    while IFS= read -r step <&3; do
        step=$(tr -d "\r" <<<"$step")  # the program writes CR LF
        sleep 2  # within the 3 s the step waits
        printf "%-23s %s\n" "$step:" "$(memory "$program")"
        n=$((${n:-0} + 1))
        name=${step//[^a-z]/-}
        cp "/proc/$program/smaps" "$work/smaps-$n-${name%-}"
    done
' memory "$(pwd)" "$build" "$work"
