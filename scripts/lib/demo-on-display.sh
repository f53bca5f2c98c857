#!/usr/bin/env bash
# The headless half of scripts/demo, run on a virtual X display: runs the
# program for a while and saves a screenshot, or (with SHOTS_DIR) the
# pictures of the README, the 144-DPI ones included.
# Usage: demo-on-display.sh BUILD_DIR DEMO_DIR SECONDS SHOT_FILE [SHOTS_DIR]
set -euo pipefail
build=$1 demo=$2 seconds=$3 shot=$4 shots=${5:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$build/generated/mxt52_ids.sh"

# use_prefix DPI: the prefix and launcher of that DPI for what follows.
use_prefix() {
    . "$root/scripts/lib/wine-env.sh" "$build" "$1"
    if [ "$1" = 96 ]; then run="$build/wine-run"; else run="$build/wine-run-$1dpi"; fi
}
drive() { "$run" "$build/bin/mxt52-drive.exe" "$@"; }
capture() {  # capture TITLE FILE: one top-level window as the user sees it
    local id
    id=$(xdotool search --name "^$1\$" | head -n 1)
    import -window "$id" "$2"
}
# The energy window of the running program, captured and closed again;
# capture_energy WINDOW_FILE CHART_FILE: with the mouse on the chart's
# second-to-last column (its figures show under it), and the chart alone.
capture_energy() {
    drive command "$MXT_DIALOG_TITLE" "$ID_MENU_ENERGY" >/dev/null
    drive wait "$MXT_ENERGY_TITLE" 10000 >/dev/null
    sleep 1
    local cx cy cw ch
    read -r cx cy cw ch < <(drive rect "$MXT_ENERGY_TITLE" "$IDC_ENERGY_CHART" | tr -d "\r")
    xdotool mousemove $((cx + cw * 89 / 100)) $((cy + ch * 2 / 3))
    sleep 1
    capture "$MXT_ENERGY_TITLE" "$1"
    import -window root -crop "${cw}x${ch}+${cx}+${cy}" +repage "$2"
    xdotool mousemove 0 0
    drive click "$MXT_ENERGY_TITLE" 2 >/dev/null  # IDCANCEL
}
# capture_mqtt FILE: the MQTT window as a user fills it in for a broker on
# the LAN (nothing is applied: it is cancelled again).
capture_mqtt() {
    drive command "$MXT_DIALOG_TITLE" "$ID_MENU_MQTT" >/dev/null
    drive wait "$MXT_MQTT_TITLE" 10000 >/dev/null
    drive toggle "$MXT_MQTT_TITLE" "$IDC_MQTT_ENABLE" >/dev/null
    drive set-text "$MXT_MQTT_TITLE" "$IDC_MQTT_HOST" 192.168.1.20 >/dev/null
    drive set-text "$MXT_MQTT_TITLE" "$IDC_MQTT_USER" mxt52 >/dev/null
    drive set-text "$MXT_MQTT_TITLE" "$IDC_MQTT_DEVICE_ID" mxt52_desk >/dev/null
    sleep 1
    capture "$MXT_MQTT_TITLE" "$1"
    drive click "$MXT_MQTT_TITLE" 2 >/dev/null  # IDCANCEL
    drive gone "$MXT_MQTT_TITLE" 10000 >/dev/null
}
# capture_window MENU_ID TITLE FILE: a window opened from the tray menu,
# captured once it has shown its figures, and closed again.
capture_window() {
    drive command "$MXT_DIALOG_TITLE" "$1" >/dev/null
    drive wait "$2" 10000 >/dev/null
    sleep 1.5
    capture "$2" "$3"
    drive click "$2" 2 >/dev/null  # IDCANCEL
    drive gone "$2" 10000 >/dev/null
}
# The program's path in the current prefix. For the pictures it runs from
# C:\MXT52, a link in the prefix's drive C to the demo folder, so that the
# paths its windows show are an installed copy's, not this build tree's.
program_path() {
    if [ -z "$shots" ]; then
        echo "$demo/MXT52.EXE"
        return
    fi
    local link="$WINEPREFIX/drive_c/MXT52"
    rm -f "$link"
    ln -s "$demo" "$link"
    echo "$link/MXT52.EXE"
}
# start_program: the program up, its window shown after SECONDS.
start_program() {
    "$WINESERVER" -p
    "$run" "$(program_path)" &
    program=$!
    drive wait "$MXT_DIALOG_TITLE" 30000 >/dev/null
    sleep "$seconds"
    drive command "$MXT_DIALOG_TITLE" "$ID_MENU_SETTINGS" >/dev/null
    sleep 1.5
}
exit_program() {
    drive command "$MXT_DIALOG_TITLE" "$ID_MENU_EXIT" >/dev/null
    wait "$program" || true
    "$WINESERVER" -k || true
}

use_prefix 96
start_program
if [ -n "$shots" ]; then
    mkdir -p "$shots"
    capture "$MXT_DIALOG_TITLE" "$shots/main-dialog.png"
    drive command "$MXT_DIALOG_TITLE" "$ID_MENU_ABOUT" >/dev/null
    drive wait "$MXT_ABOUT_TITLE" 10000 >/dev/null
    sleep 1
    capture "$MXT_ABOUT_TITLE" "$shots/about.png"
    drive click "$MXT_ABOUT_TITLE" "$IDC_VERSION_CLOSE" >/dev/null
    capture_energy "$shots/energy.png" "$shots/energy-chart.png"
    capture_mqtt "$shots/mqtt.png"
    capture_window "$ID_MENU_HISTORY" "$MXT_HISTORY_TITLE" "$shots/history.png"
    capture_window "$ID_MENU_AUTOMATION" "$MXT_AUTOMATION_TITLE" "$shots/automation.png"
    # The chart with the readings labels under it, from the screen.
    read -r cx cy cw ch < <(drive rect "$MXT_DIALOG_TITLE" "$IDC_CHART" | tr -d "\r")
    read -r lx ly lw lh < <(drive rect "$MXT_DIALOG_TITLE" "$IDC_COST6" | tr -d "\r")
    import -window root -crop "${cw}x$((ly + lh + 8 - cy))+${cx}+${cy}" +repage \
        "$shots/chart.png"
    echo "== screenshots: $shots/main-dialog.png, about.png, energy.png, energy-chart.png, mqtt.png, history.png, automation.png, chart.png"
else
    import -window root "$shot"
    echo "== screenshot: $shot"
fi
exit_program
if [ -n "$shots" ]; then
    # Once more on a display at 144 DPI: the same program in the prefix
    # that has it.
    use_prefix 144
    start_program
    capture "$MXT_DIALOG_TITLE" "$shots/main-dialog-144dpi.png"
    capture_energy "$shots/energy-144dpi.png" "$shots/energy-chart-144dpi.png"
    capture_window "$ID_MENU_AUTOMATION" "$MXT_AUTOMATION_TITLE" "$shots/automation-144dpi.png"
    echo "== at 144 DPI: $shots/main-dialog-144dpi.png, energy-144dpi.png, energy-chart-144dpi.png, automation-144dpi.png"
    exit_program
fi
