#!/usr/bin/env bash
# Runs the Windows tests of a build tree under Wine: a persistent wineserver
# plus one warm-up program first in each of the tree's prefixes (a test exe
# then starts in ~0.1 s instead of ~3 s), CTest, then the servers are ended.
# Run it under an X display (xvfb-run) so that the window tests get real
# windows.
# Usage: run-windows-tests.sh BUILD_DIR [ctest args...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh" "$build"
prefixes=("$build"/wineprefix*/)
# The warm-up's stdin/stdout must not be CTest's: services it spawns would hold the pipe.
for prefix in "${prefixes[@]}"; do
    WINEPREFIX=${prefix%/} wine_server_start
done
status=0
ctest --test-dir "$build" --output-on-failure "$@" || status=$?
for prefix in "${prefixes[@]}"; do
    WINEPREFIX=${prefix%/} wine_server_stop
done
exit $status
