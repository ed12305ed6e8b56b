#!/usr/bin/env bash
# Exit from the StatusNotifier tray under native Wayland while the options dialog, the about box
# or the removal confirmation is open, with an edit pending: the exit save runs, the program
# ends, and what would follow the dialog does nothing. Close window and the item's primary click
# answer behind the dialog too.
source "$(dirname "$0")/sway.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 3
prepare_profile Anne "$NOTES"
BODY1="$(ini_value "$NOTES" 1 Note)"
KEY='Software\Velmarsh\Quillet\Anne'
# A long save delay: an edit stays pending until a save point.
printf '"SaveDelai"=dword:0000ea60\n' >>"$HIVE"

start_session
dialog() { windows | grep -v '|Quillet 1\.0' | grep .; }
n=0
for open in "ctrl o" "ctrl F1" "ctrl Delete"; do
    n=$((n + 1))
    start_quillet
    find_item
    type_keys -k Return "$n"
    type_keys -M ${open% *} -k ${open#* } -m ${open% *}
    wait_until dialog || fail "$open opened no dialog"
    # Behind the dialog the tray still answers: Close window hides the window, the primary
    # click brings it back.
    menu_click "Close window"
    wait_until main_hidden || fail "Close window behind the dialog of $open did not hide the window"
    item_call Activate 0 0 >/dev/null
    wait_until main_window || fail "Activate behind the dialog of $open did not show the window"
    menu_click "Exit Quillet"
    wait_until quillet_gone || fail "Exit Quillet behind the dialog of $open did not end the program"
    QPID=""
    # Each run typed its number at the start of the body: "321" before the third exit.
    [ "$(ini_value "$NOTES" 1 Note)" = "$(seq -s '' "$n" -1 1)$BODY1" ] ||
        fail "the exit behind the dialog of $open did not save the note: $(ini_value "$NOTES" 1 Note)"
    [ "$(hive_value "$KEY" Last)" = '"1"' ] || fail "the exit save did not write Last"
    [ "$(ini_value "$NOTES" Notes Notes)" = "1;2;3;" ] || fail "a note went with the dialog"
done

echo "PASS"
