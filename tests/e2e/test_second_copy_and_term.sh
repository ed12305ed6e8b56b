#!/usr/bin/env bash
# A second copy says "Program already running!" and brings the first forward from the tray,
# leaving it running; SIGTERM while a save is pending (as at log-off or shutdown) saves the note
# and the settings before the end.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 2
prepare_profile Anne "$NOTES"

start_desktop
start_quillet
W="$(main_window)"
focus_window "$W"
xdotool key alt+F4
main_gone() { ! main_window; }
wait_until main_gone || fail "Alt+F4 did not hide the window to the tray"

"$QUILLET" >"$E2E_DIR/second.log" 2>&1 &
SECOND=$!
second_box() { xdotool search --all --onlyvisible --pid "$SECOND" --name '.' | head -1 | grep .; }
wait_until second_box || fail "the second copy showed no message"
BOX="$(second_box)"
[ "$(xdotool search --all --onlyvisible --pid "$SECOND" --name '.' | wc -l)" -eq 1 ] ||
    fail "the second copy opened more than its message"
focus_window "$BOX"
xdotool key Return
wait_until bash -c "! kill -0 $SECOND" || fail "the second copy did not end after OK"
wait "$SECOND" || fail "the second copy did not exit with 0"
quillet_running || fail "the first copy ended"
[ "$(main_window)" = "$W" ] || fail "the second copy did not bring the first one's window back"

# A pending edit, then the signal a shutdown sends.
click_at "$W" 450 250
xdotool key ctrl+End
xdotool type --delay 20 " before shutdown"
kill -TERM "$QPID"
wait_until quillet_gone || fail "SIGTERM did not end the program"
QPID=""
grep -q "before shutdown" "$NOTES" || fail "the pending edit was lost at SIGTERM"
[ "$(hive_value 'Software\Velmarsh\Quillet\Anne' Last)" = '"1"' ] ||
    fail "the exit save did not run at SIGTERM"
echo "PASS"
