#!/usr/bin/env bash
# kill -9 at a random moment of a loop of saves, round after round. Each round checks that the
# notes file and the hive parse, that Subject and Note come from one save, and that no temporary
# file of a killed save survives the next start. Prints the rounds, the failures, how many
# rounds left something for the start to deal with, and how many of them a file that was cut.
# With "in-place", the files lie in a folder their user may not write, so that every save is
# written in place with a copy in the recovery folder, and the next start finishes a cut one
# from it; as root the saving side runs as the user nobody, whom the folder refuses. Writes in
# place go slowly there, in pieces, so that many kills cut one.
# Usage: kill_saves.sh path/to/save_loop [rounds] [in-place]   (default 300 rounds)
set -euo pipefail
LOOP="$(readlink -f "${1:?usage: kill_saves.sh path/to/save_loop [rounds] [in-place]}")"
ROUNDS="${2:-300}"
MODE="${3:-rename}"
WORK="$(mktemp -d /tmp/quillet-kill.XXXXXX)"
trap 'chmod -R u+w "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
FOLDER="$WORK"
AS=()
if [ "$MODE" = in-place ]; then
    FOLDER="$WORK/shared"
    mkdir "$FOLDER" "$WORK/data"
    export RECOVERY="$WORK/data/recovery" SLOW_IN_PLACE=1
    if [ "$(id -u)" -eq 0 ]; then
        chmod 0755 "$WORK"
        cp "$LOOP" "$WORK/save_loop"
        LOOP="$WORK/save_loop"
        chown 65534:65534 "$WORK/data"
        AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
fi
NOTES="$FOLDER/notes.ini"
HIVE="$FOLDER/registry.reg"

"$LOOP" init "$NOTES" "$HIVE"
if [ "$MODE" = in-place ]; then
    if [ "$(id -u)" -eq 0 ]; then
        chown 65534:65534 "$NOTES" "$HIVE"
    else
        chmod 0555 "$FOLDER"
    fi
fi
failures=0
cleaned=0
mended=0
for round in $(seq "$ROUNDS"); do
    "${AS[@]}" "$LOOP" save "$NOTES" "$HIVE" &
    pid=$!
    # Up to 30 ms: from before the first save of the run to well into its loop.
    sleep "0.$(printf '%03d' $((RANDOM % 30)))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if out="$("${AS[@]}" "$LOOP" check "$NOTES" "$HIVE")"; then
        read -r left cut <<<"$out"
        [ "$left" = 0 ] || cleaned=$((cleaned + 1))
        mended=$((mended + cut))
    else
        failures=$((failures + 1))
        echo "round $round: $out" >&2
    fi
done
if [ "$MODE" = in-place ]; then
    # Every save went in place: the notes file is still the one made at the start.
    [ "$(stat -c %U "$NOTES")" = "$(stat -c %U "$WORK/data")" ] ||
        { echo "the notes file changed hands" >&2; failures=$((failures + 1)); }
fi
echo "kill -9 rounds ($MODE): $ROUNDS, failures: $failures, rounds that left a temporary" \
    "file or a copy to finish: $cleaned, of them with a file cut short until the start: $mended"
[ "$failures" -eq 0 ]
