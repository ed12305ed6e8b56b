#!/usr/bin/env bash
# Removes a note with the prompt off, puts it back from Menu > Removed notes... with the keyboard
# alone, and checks the notes file and the trash after each step and after the exit.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
TRASH="$XDG_DATA_HOME/Quillet/Anne/trash"
write_notes "$NOTES" 3 120
prepare_profile Anne "$NOTES"
printf '"DontPromptRemoval"=dword:00000001\n' >>"$HIVE"
BODY="$(ini_value "$NOTES" 2 Note)"

start_desktop
start_quillet
W="$(main_window)"
focus_window "$W"

list() { ini_value "$NOTES" Notes Notes; }
# A condition for wait_until, which runs its command again at each look.
list_is() { [ "$(list)" = "$1" ]; }
entries() { find "$TRASH" -maxdepth 1 -name '*.ini' 2>/dev/null | wc -l; }
window_named() { xdotool search --all --onlyvisible --pid "$QPID" --name "$1" | grep .; }

# The second note, removed at once: no question comes, and it waits among the removed notes.
xdotool key ctrl+3
xdotool key ctrl+Delete
wait_until list_is "1;3;" || fail "the second note was not removed: $(list)"
window_named '^Confirm note removal' >/dev/null 2>&1 && fail "the removal asked with the prompt off"
grep -q '^\[2\]' "$NOTES" && fail "the removed note's section is still there"
[ "$(entries)" -eq 1 ] || fail "the trash holds $(entries) entries"
ENTRY="$(find "$TRASH" -maxdepth 1 -name '*.ini')"
grep -q $'^Subject=Note 2\r$' "$ENTRY" || fail "the trash's entry is not the note: $(cat "$ENTRY")"
[ "$(stat -c %a "$TRASH")" = 700 ] || fail "the trash folder's mode is $(stat -c %a "$TRASH")"

# Alt+M, N opens the removed notes; Enter puts the selected one back, Esc closes.
xdotool key alt+m
sleep 0.3
xdotool key n
wait_until window_named '^Removed notes$' || fail "Menu > Removed notes... did not open"
[ -n "${E2E_SHOTS:-}" ] && import -window root "$E2E_SHOTS/removed-notes.png"
xdotool key Return
wait_until list_is "1;3;2;" || fail "the note did not come back: $(list)"
xdotool key Escape
wait_until sh -c "! xdotool search --all --onlyvisible --pid $QPID --name '^Removed notes$'" ||
    fail "Esc did not close the removed notes"
[ "$(ini_value "$NOTES" 2 Subject)" = "Note 2" ] || fail "the note came back as '$(ini_value "$NOTES" 2 Subject)'"
[ "$(ini_value "$NOTES" 2 Note)" = "$BODY" ] || fail "the note's body changed on the way back"
[ "$(ini_value "$NOTES" 2 Date)" = "01/02/25 10:00:00" ] || fail "the note's date changed"
[ "$(entries)" -eq 0 ] || fail "the note is back but still among the removed notes"

exit_with_keys
[ "$(list)" = "1;3;2;" ] || fail "the exit changed the list: $(list)"
[ "$(ini_value "$NOTES" 2 Note)" = "$BODY" ] || fail "the exit changed the note put back"
echo "PASS"
