#!/usr/bin/env bash
# Native Wayland: the compositor goes away right after the user typed. The program ends with it
# at once, and the pending note is in the file all the same.
source "$(dirname "$0")/sway.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 2
prepare_profile Anne "$NOTES"
BODY1="$(ini_value "$NOTES" 1 Note)"

start_session
start_quillet
wait_until main_focused || fail "the new window did not get the focus"
# The subject has the focus: Return goes to the body. The default delay of 5 s: only the end of
# the program can have saved the note.
type_keys -k Return "typed before the end "
kill "$SWAY_PID"
wait_until quillet_gone || fail "the program outlived its compositor"
QPID=""
SWAY_PID=""
grep -q "Wayland connection" "$E2E_DIR/quillet.log" ||
    fail "the program did not end for the compositor: $(cat "$E2E_DIR/quillet.log")"
[ "$(ini_value "$NOTES" 1 Note)" = "typed before the end $BODY1" ] ||
    fail "the pending edit was lost with the compositor: $(ini_value "$NOTES" 1 Note)"
echo "PASS"
