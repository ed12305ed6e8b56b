#!/usr/bin/env bash
# kill -9 at a random moment of a loop of saves, round after round. Each round checks that the
# notes file and the hive parse, that Subject and Note come from one save, and that no temporary
# file of a killed save survives the next start. Prints the rounds, the failures, and how many
# rounds left a temporary file for the start to remove.
# Usage: kill_saves.sh path/to/save_loop [rounds]   (default 300)
set -euo pipefail
LOOP="$(readlink -f "${1:?usage: kill_saves.sh path/to/save_loop [rounds]}")"
ROUNDS="${2:-300}"
WORK="$(mktemp -d /tmp/quillet-kill.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
NOTES="$WORK/notes.ini"
HIVE="$WORK/registry.reg"

"$LOOP" init "$NOTES" "$HIVE"
failures=0
cleaned=0
for round in $(seq "$ROUNDS"); do
    "$LOOP" save "$NOTES" "$HIVE" &
    pid=$!
    # Up to 30 ms: from before the first save of the run to well into its loop.
    sleep "0.$(printf '%03d' $((RANDOM % 30)))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if out="$("$LOOP" check "$NOTES" "$HIVE")"; then
        [ "$out" = 0 ] || cleaned=$((cleaned + 1))
    else
        failures=$((failures + 1))
        echo "round $round: $out" >&2
    fi
done
echo "kill -9 rounds: $ROUNDS, failures: $failures, rounds that left a temporary file: $cleaned"
[ "$failures" -eq 0 ]
