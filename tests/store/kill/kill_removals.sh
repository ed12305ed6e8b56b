#!/usr/bin/env bash
# kill -9 at a random moment of a loop of removals (the trash written, then the note taken out
# of the notes file) and restores, round after round. Each round checks that every note is whole
# in the notes file, in the trash or in both, never in neither, that the trash's entries all
# read, and that no temporary file of a killed write survives the next start. Prints the rounds,
# the failures, and how many rounds left a note in both places.
# Usage: kill_removals.sh path/to/removal_loop [rounds] [session]   (default 300 rounds; with
# "session", the removals and restores go through the note session as the program's do)
set -euo pipefail
LOOP="$(readlink -f "${1:?usage: kill_removals.sh path/to/removal_loop [rounds]}")"
ROUNDS="${2:-300}"
MODE="$([ "${3:-}" = session ] && echo session || echo run)"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/quillet-kill.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
NOTES="$WORK/sync/notes.ini"
DATA="$WORK/data/Quillet/Anne"
mkdir -p "$WORK/sync"

"$LOOP" init "$NOTES" "$DATA"
failures=0
both=0
for round in $(seq "$ROUNDS"); do
    "$LOOP" "$MODE" "$NOTES" "$DATA" &
    pid=$!
    # Up to 60 ms: from the settling of the last round's leftovers to well into the loop.
    sleep "0.$(printf '%03d' $((RANDOM % 60)))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if out="$("$LOOP" check "$NOTES" "$DATA")"; then
        [ "$out" = ok ] || both=$((both + 1))
    else
        failures=$((failures + 1))
        echo "round $round: $out" >&2
    fi
done
echo "kill -9 rounds: $ROUNDS, failures: $failures, rounds that left a note in both places: $both"
[ "$failures" -eq 0 ]
