# shellcheck shell=bash disable=SC2034
# The Wine environment of a Windows build tree, in one place. Sourced, with
# bash, by every script that runs Wine and by the build's launchers
# (BUILD_DIR/wine-run, wine-run-144dpi):
#
#   . scripts/lib/wine-env.sh BUILD_DIR [DPI]
#
# Exports WINEPREFIX (BUILD_DIR/wineprefix, or BUILD_DIR/wineprefix-<DPI>dpi
# for a DPI other than 96; scripts/lib/wine-prefix.sh makes both), WINEARCH,
# WINEDEBUG (-all unless already set) and WINEDLLOVERRIDES (no Mono, no Gecko:
# nothing here needs them and each would ask to be installed). Sets WINE and
# WINESERVER, MXT_XVFB_SCREEN (the virtual display the tests and figures use,
# for xvfb-run -s), and two functions:
#   wine_server_start  a persistent server and one warm-up program with no
#                      pipes, so that a program started later comes up in
#                      ~0.1 s and its services hold no caller's pipe open
#   wine_server_stop   ends the prefix's server and waits for it
# Never ~/.wine: every tree has prefixes of its own.

wine_env_build=${1:?wine-env.sh needs the build folder}
wine_env_dpi=${2:-96}
if [ "$wine_env_dpi" = 96 ]; then
    WINEPREFIX="$wine_env_build/wineprefix"
else
    WINEPREFIX="$wine_env_build/wineprefix-${wine_env_dpi}dpi"
fi
WINEARCH=win64
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
unset wine_env_build wine_env_dpi

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
MXT_XVFB_SCREEN="-screen 0 1280x1024x24"

wine_server_start() {
    "$WINESERVER" -p
    "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_server_stop() {
    "$WINESERVER" -k || true
    "$WINESERVER" -w || true
}
