#!/usr/bin/env bash
# kill -9 at a random moment of a loop of merges: another program changing the notes file and
# leaving conflict copies, a note session editing and merging, round after round. Each round
# checks that the notes file is whole (the old file or the merged one, never a mixture), that no
# note of the first 50 is lost, that no conflict copy is lost, and that no temporary file of a
# killed write survives the next start. Prints the rounds, the failures, and the notes at the end.
# Usage: kill_merges.sh path/to/merge_loop [rounds]   (default 300)
set -euo pipefail
LOOP="$(readlink -f "${1:?usage: kill_merges.sh path/to/merge_loop [rounds]}")"
ROUNDS="${2:-300}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/quillet-kill.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
NOTES="$WORK/sync/notes.ini"
DATA="$WORK/data/Quillet/Anne"
mkdir -p "$WORK/sync"

"$LOOP" init "$NOTES" "$DATA"
failures=0
notes=0
for round in $(seq "$ROUNDS"); do
    "$LOOP" run "$NOTES" "$DATA" &
    pid=$!
    # Up to 60 ms: from the first read of a run to well into its loop.
    sleep "0.$(printf '%03d' $((RANDOM % 60)))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if out="$("$LOOP" check "$NOTES" "$DATA")"; then
        notes="$out"
    else
        failures=$((failures + 1))
        echo "round $round: $out" >&2
    fi
done
echo "kill -9 rounds of merges: $ROUNDS, failures: $failures, notes at the end: $notes," \
    "conflict copies moved: $(find "$DATA/conflicts" -type f 2>/dev/null | wc -l)," \
    "backups: $(find "$DATA/backups" -type f 2>/dev/null | wc -l)"
[ "$failures" -eq 0 ]
