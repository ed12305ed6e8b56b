#!/usr/bin/env bash
# Adds a note and removes one with the keyboard alone, answering the confirmation with its keys,
# and checks the notes file after each step and after the exit.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 3
prepare_profile Anne "$NOTES"

start_desktop
start_quillet
W="$(main_window)"
xdotool windowactivate --sync "$W"

list() { ini_value "$NOTES" Notes Notes; }
# Conditions for wait_until, which runs its command again at each look.
list_is() { [ "$(list)" = "$1" ]; }
notes_listed_are() { [ "$(list | tr -cd ';' | wc -c)" -eq "$1" ]; }
body_is() { [ "$(ini_value "$NOTES" "$1" Note)" = "$2" ]; }
# Without --all, xdotool matches windows of the pid or of the name.
confirmation() { xdotool search --all --onlyvisible --pid "$QPID" --name '^Confirm note removal' | grep .; }
new_id() { list | tr ';' '\n' | sed -n 4p; }

# Ctrl+Insert adds a note with the focus in its subject; Enter goes on to the body.
xdotool key ctrl+Insert
wait_until notes_listed_are 4 || fail "no note was added: $(list)"
ID="$(new_id)"
[[ "$(list)" == "1;2;3;$ID;" ]] || fail "the list is $(list)"
[ "$(ini_value "$NOTES" "$ID" Subject)" = "" ] || fail "the new note has a subject"
[ -n "$(ini_value "$NOTES" "$ID" Date)" ] || fail "the new note has no date"
xdotool type --delay 20 "Fresh subject"
xdotool key Return
xdotool type --delay 20 "fresh body"
# Going to the first note saves the new one.
xdotool key ctrl+1
wait_until body_is "$ID" "fresh body" ||
    fail "the new note's body is '$(ini_value "$NOTES" "$ID" Note)'"
[ "$(ini_value "$NOTES" "$ID" Subject)" = "Fresh subject" ] ||
    fail "the new note's subject is '$(ini_value "$NOTES" "$ID" Subject)'"

# Ctrl+Delete asks first; Enter answers No, the default, and nothing goes.
xdotool key ctrl+Delete
wait_until confirmation || fail "the removal was not confirmed first"
xdotool key Return
wait_until sh -c "! xdotool search --all --onlyvisible --pid $QPID --name '^Confirm note removal'" ||
    fail "Enter did not close the confirmation"
[ "$(list)" = "1;2;3;$ID;" ] || fail "Enter removed a note: $(list)"

# Shift+Tab goes from No to Yes, and Enter confirms: the first note goes, the second shows.
xdotool key ctrl+Delete
wait_until confirmation || fail "the confirmation did not come back"
xdotool key shift+Tab Return
wait_until list_is "2;3;$ID;" || fail "the first note was not removed: $(list)"
grep -q '^\[1\]' "$NOTES" && fail "the removed note's section is still there"
[ "$(ini_value "$NOTES" 2 Subject)" = "Note 2" ] || fail "note 2 changed"

exit_with_keys
[ "$(list)" = "2;3;$ID;" ] || fail "the exit changed the list: $(list)"
[ "$(ini_value "$NOTES" "$ID" Note)" = "fresh body" ] || fail "the new note was lost at the exit"
[ "$(hive_value 'Software\Velmarsh\Quillet\Anne' Last)" = '"2"' ] ||
    fail "the note shown after the removal is not the remembered one"
echo "PASS"
