#!/usr/bin/env bash
# The X server goes away (it ends, or a log-out without a session manager takes it) right after
# the user typed: the program ends with it, and the pending note is in the file all the same.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 2
prepare_profile Anne "$NOTES"
# The default delay of 5 s: only the end of the program can have saved the note.
start_desktop
start_quillet
W="$(main_window)"

click_at "$W" 450 250
xdotool key ctrl+End
xdotool type --delay 20 " typed before the end"
# The X server first: it takes the window manager and the tray host with it.
kill "${E2E_PIDS[0]}"
wait_until quillet_gone || fail "the program outlived its X server"
status=0
wait "$QPID" || status=$?
QPID=""
grep -q "X11 connection broke" "$E2E_DIR/quillet.log" ||
    fail "the program did not end for the X server: $(cat "$E2E_DIR/quillet.log")"
[ "$(ini_value "$NOTES" 1 Note)" = "$(python3 -c 'print("".join(chr(97 + (1 + k) % 26) for k in range(20)))') typed before the end" ] ||
    fail "the pending edit was lost with the X server: $(ini_value "$NOTES" 1 Note) (status $status)"
[ "$(ini_value "$NOTES" 2 Note)" = "$(python3 -c 'print("".join(chr(97 + (2 + k) % 26) for k in range(20)))')" ] ||
    fail "another note changed: $(ini_value "$NOTES" 2 Note)"
echo "PASS"
