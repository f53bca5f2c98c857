#!/bin/sh
# A longer soak of the strip's random sequences (requests from the menu, the
# pipe and MQTT, Disconnect, port changes, device faults, Exit) than the
# normal test run gives them. Usage: bench/strip_soak.sh [SECONDS] [BUILD_DIR]
# (default 600 s, build/native). A failure prints its seed and the shortest
# sequence found; MXT_STRIP_SEQUENCE_SEED=N bench/strip_soak.sh replays one.
set -eu
seconds=${1:-600}
build=${2:-build/native}
cmake --build "$build" --target strip_sequence_tests mxt52-sim >/dev/null
MXT_STRIP_SEQUENCE_SECONDS=$seconds exec "$build/bin/strip_sequence_tests"
