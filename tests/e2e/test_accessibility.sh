#!/usr/bin/env bash
# Reads every window through the accessibility bus, as a screen reader does, and fails on any
# control that a user can land on or operate and that has no name: the profile dialog, the
# new-profile dialog, the profile removal confirmation, the main window with its menus, the
# options, the about box and the note removal confirmation. Also steps through the panes with
# F6 and reads which control has the focus. A11Y_TABLE=FILE keeps the names found.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/atspi.sh"
TABLE="${A11Y_TABLE:-$E2E_DIR/a11y-names.txt}"
: >"$TABLE"

check_window() { "${ATSPI[@]}" check "$1" "$TABLE" || fail "unnamed controls in \"$1\""; }
# Presses the control named $2 of window $1 from the keyboard.
press() {
    "${ATSPI[@]}" focus-on "$1" "$2" || fail "could not reach \"$2\" in \"$1\""
    key_to "^$1\$" space
}
window_named() { xdotool search --all --onlyvisible --pid "$QPID" --name "$1" | head -1 | grep .; }
key_to() {
    local w
    w="$(window_named "$1")" || fail "no window \"$1\""
    shift
    xdotool windowactivate --sync "$w" 2>/dev/null || true
    xdotool key --delay 50 "$@"
    sleep 0.3
}
focused_is() { [[ "$("${ATSPI[@]}" focus)" == $1 ]]; }

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 3
# A note without a subject still has a name in the list.
sed -i 's/^Subject=Note 2\r$/Subject=\r/' "$NOTES"
prepare_profile Anne "$NOTES"
sed -i -e '/^"SingleUser"=/d' -e 's/^"Users"=.*/"Users"="Anne;Bob;"/' "$HIVE"

start_desktop
start_accessibility_bus
"$QUILLET" >"$E2E_DIR/quillet.log" 2>&1 &
QPID=$!

check_window 'Select profile'
press 'Select profile' 'Add a profile'
check_window 'Create new profile'
key_to '^Create new profile$' Escape
press 'Select profile' 'Remove selected profile'
check_window 'Confirm profile removal'
key_to '^Confirm profile removal$' Escape
press 'Select profile' 'OK'
wait_until main_window || fail "the main window did not appear"
sleep 0.5
check_window 'Quillet 1\.0.*'

key_to '^Quillet 1\.0' ctrl+o
check_window 'Options'
key_to '^Options$' Escape
key_to '^Quillet 1\.0' ctrl+F1
check_window 'About Quillet'
key_to '^About Quillet$' Escape
key_to '^Quillet 1\.0' ctrl+Delete
check_window 'Confirm note removal'
key_to '^Confirm note removal$' Escape

# F6 goes from the body to the list, the subject and back to the body; Shift+F6 goes back.
W="$(main_window)"
click_at "$W" 450 250
wait_until focused_is "text | Body of the note" || fail "the body has no focus: $("${ATSPI[@]}" focus)"
key_to '^Quillet 1\.0' F6
wait_until focused_is "table* | *" || fail "F6 did not reach the list: $("${ATSPI[@]}" focus)"
key_to '^Quillet 1\.0' Down
wait_until focused_is "table cell | No subject" || fail "Down did not reach the note without a subject: $("${ATSPI[@]}" focus)"
key_to '^Quillet 1\.0' F6
wait_until focused_is "text | Subject" || fail "F6 did not reach the subject: $("${ATSPI[@]}" focus)"
key_to '^Quillet 1\.0' shift+F6 shift+F6
wait_until focused_is "text | Body of the note" || fail "Shift+F6 did not go back: $("${ATSPI[@]}" focus)"

exit_with_keys
echo "PASS"
