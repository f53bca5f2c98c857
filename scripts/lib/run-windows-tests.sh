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
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
server=/usr/lib/wine/wineserver
prefixes=("$build"/wineprefix*/)
for prefix in "${prefixes[@]}"; do
    WINEPREFIX=${prefix%/} "$server" -p
    # The warm-up's stdin/stdout must not be CTest's: services it spawns would hold the pipe.
    WINEPREFIX=${prefix%/} /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
done
export WINEPREFIX="$build/wineprefix"
status=0
ctest --test-dir "$build" --output-on-failure "$@" || status=$?
for prefix in "${prefixes[@]}"; do
    WINEPREFIX=${prefix%/} "$server" -k || true
    WINEPREFIX=${prefix%/} "$server" -w || true
done
exit $status
