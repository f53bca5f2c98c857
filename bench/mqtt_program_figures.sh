#!/usr/bin/env bash
# The real program's polling with MQTT off and on, in one run (run by hand):
# the same figures as bench/program_figures.sh (CPU, wake-ups, the interval
# between channel reads on the wire) first with MQTT off, then with MQTT on
# against a private mosquitto on loopback with a client watching every
# topic, so that every reading is published and taken; then both side by side.
# Usage: bench/mqtt_program_figures.sh [polling seconds per half, default 60]
# Needs a built windows-x64 tree (scripts/demo or scripts/check builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build="$(pwd)/build/windows-x64"
scripts/lib/wine-prefix.sh "$build"
work="$build/figures-mqtt"
rm -rf "$work"
mkdir -p "$work"
for f in MXT52.EXE Quillon.dll Chimet.dll Keikoku.wav; do cp "$build/bin/$f" "$work/"; done

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" >"$work/mosquitto.conf"
/usr/sbin/mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
broker=$!
watcher=
trap 'kill $broker ${watcher:-} 2>/dev/null || true' EXIT
sleep 0.5
mosquitto_sub -h 127.0.0.1 -p "$port" -t '#' -v >"$work/mqtt.log" &
watcher=$!

. scripts/lib/wine-env.sh "$build"
run() {  # run NAME [INI lines of the MQTT section...]
    local name=$1
    shift
    printf '%s\r\n' '[Setting]' 'Run=1' 'Com=6' 'AutoSet=1' 'Ac1=1' 'Ac3=1' "$@" >"$work/MXT52.ini"
    rm -f "$work/sim.log"
    echo "== MQTT $name"
    xvfb-run -a -s "$MXT_XVFB_SCREEN" bench/lib/program-figures-on-display.sh "$build" "$work" \
        "$seconds" | tee "$work/$name.txt"
}
run off
run on '[MQTT]' 'Enable=1' 'Host=127.0.0.1' "Port=$port" 'DeviceId=bench'

echo "== MQTT off and on"
echo "messages the watcher received while MQTT was on: $(grep -c '^mxt52/bench/' "$work/mqtt.log")"
awk '
    /^CPU while polling/ { split($0, a, "("); cpu[FILENAME] = a[2] + 0 }
    /^interval between channel reads/ { split($0, a, "mean "); mean[FILENAME] = a[2] + 0 }
    END {
        off = ARGV[1]; on = ARGV[2]
        printf "program CPU: off %.2f %%, on %.2f %%\n", cpu[off], cpu[on]
        printf "mean interval between channel reads: off %.2f ms, on %.2f ms (%+.2f %%)\n",
               mean[off], mean[on], 100 * (mean[on] - mean[off]) / mean[off]
        printf "goal: cadence with MQTT on within 2 %% of off: %s\n",
               (mean[on] <= mean[off] * 1.02 && mean[on] >= mean[off] * 0.98) ? "met" : "NOT MET"
    }' "$work/off.txt" "$work/on.txt"
