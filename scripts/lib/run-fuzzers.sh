#!/usr/bin/env bash
# Runs each fuzz target for SECONDS, at most JOBS of them side by side (each
# is one thread: with no more than the CPUs at once each runs as often as it
# would alone). Prints each target's last line, and the whole output of one
# that fails; exits non-zero when any fails (a crash, a sanitizer report, a
# broken promise), after every target has run.
# Usage: run-fuzzers.sh SECONDS JOBS FUZZER...
set -euo pipefail
seconds=$1
jobs=$2
shift 2

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
names=()
for fuzzer in "$@"; do
    [ -x "$fuzzer" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    name=$(basename "$fuzzer")
    names+=("$name")
    (
        status=0
        "$fuzzer" -max_total_time="$seconds" -print_final_stats=0 >"$out/$name.log" 2>&1 || status=$?
        echo "$status" >"$out/$name.status"
    ) &
done
wait

failed=0
for name in "${names[@]}"; do
    status=$(cat "$out/$name.status")
    if [ "$status" -eq 0 ]; then
        printf '%s: %s\n' "$name" "$(tail -n 1 "$out/$name.log")"
    else
        printf '%s FAILED (exit %s):\n' "$name" "$status" >&2
        cat "$out/$name.log" >&2
        failed=1
    fi
done
if [ ${#names[@]} -eq 0 ]; then
    echo "no fuzz targets given" >&2
    exit 1
fi
exit $failed
