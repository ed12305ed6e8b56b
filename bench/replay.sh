#!/usr/bin/env bash
# Plays one scripted session of a person's work against a build of Quillet and keeps the files it
# leaves: the notes file, the hive and the autostart entry. Two builds that behave alike leave
# the same bytes, which is how a rework of the code is checked to change nothing:
#     bench/replay.sh old/quillet /tmp/before && bench/replay.sh build/quillet /tmp/after
#     diff -r /tmp/before /tmp/after
# The session avoids what differs from run to run by design: new notes (their IDs are drawn at
# random and their dates are the time of the run). Each build runs from the same path, so that
# the autostart entry names the same program.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: bench/replay.sh path/to/quillet output-folder" >&2; exit 2; }
OUT="$(mkdir -p "$2" && readlink -f "$2")"
STAGE="/tmp/quillet-replay"
mkdir -p "$STAGE"
cp "$1" "$STAGE/quillet"
source tests/e2e/lib.sh "$STAGE/quillet"
trap 'e2e_cleanup; rm -rf "$STAGE"' EXIT

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 5 200
prepare_profile Anne "$NOTES"
printf '"SaveDelai"=dword:00000064\n"DontPromptRemoval"=dword:00000001\n' >>"$HIVE"
start_desktop
start_quillet
W="$(main_window)"
focus_window "$W"

# Edit the body of the first note and let the countdown save it.
click_at "$W" 450 250
xdotool key ctrl+End
xdotool type --delay 20 " and more"
sleep 0.5
# The subject of the second, saved by the move that leaves it.
xdotool key ctrl+3
sleep 0.2
click_at "$W" 400 88
xdotool key End
xdotool type --delay 20 " edited"
xdotool key ctrl+3 ctrl+3
sleep 0.2
# Remove the fourth note, and go back to the first.
xdotool key ctrl+Delete
sleep 0.3
xdotool key ctrl+1
sleep 0.2
# The view options, and the splitter.
xdotool key ctrl+w ctrl+b ctrl+n
sleep 0.2
xdotool mousemove --window "$W" 278 250 mousedown 1 mousemove --window "$W" 350 250
sleep 0.1
xdotool mouseup 1
sleep 0.2
# The options: another delay, start at log-in and no removal prompt, from the keyboard.
xdotool key ctrl+o
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 20 "1234"
xdotool key Tab Tab space Return
sleep 0.5
exit_with_keys

cp "$NOTES" "$OUT/notes.ini"
# The session's folder differs from run to run.
sed "s|$E2E_DIR|SESSION|g" "$HIVE" >"$OUT/registry.reg"
cp "$AUTOSTART" "$OUT/Quillet.desktop" 2>/dev/null || true
echo "kept in $OUT: $(cd "$OUT" && ls | tr '\n' ' ')"
