#!/usr/bin/env bash
# The StatusNotifier tray under native Wayland (swaybar as the host, driven over D-Bus as a host
# drives it): the item's tip, title and icon; the menu's five items, with Find window and Close
# window enabled only while the window shows, also for a host that reads the menu without
# opening it; each item; the primary click shows the window, the middle click and the host's
# own menu request do nothing; Exit from the tray behind the options dialog, the about box and
# the removal confirmation ends the program with the exit save. Without a host, closing leaves
# the window where it is (sway has no minimised state) and the program running.
source "$(dirname "$0")/sway.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 3
prepare_profile Anne "$NOTES"
BODY1="$(ini_value "$NOTES" 1 Note)"
KEY='Software\Velmarsh\Quillet\Anne'
# A long save delay: an edit stays pending until a save point.
printf '"SaveDelai"=dword:0000ea60\n' >>"$HIVE"

start_session
start_quillet
find_item
item_property ToolTip | grep -q "'Quillet'" || fail "tip: $(item_property ToolTip)"
item_property Title | grep -q "'Quillet'" || fail "title: $(item_property Title)"
[ "$(item_property IconPixmap | wc -c)" -gt 1000 ] || fail "the item has no icon"

layout_is() { [ "$(menu_layout | cut -d'|' -f2,3 | tr '\n' ' ')" = "$1" ]; }
SHOWN="Show window|true Find window|true -| Close window|true Exit Quillet|true "
HIDDEN="Show window|true Find window|false -| Close window|false Exit Quillet|true "
layout_is "$SHOWN" || fail "menu while shown: $(menu_layout | tr '\n' ' ')"

menu_click "Close window"
wait_until main_hidden || fail "Close window did not hide the window"
OPEN=0 layout_is "$HIDDEN" || fail "menu read while hidden: $(OPEN=0 menu_layout | tr '\n' ' ')"
layout_is "$HIDDEN" || fail "menu opened while hidden: $(menu_layout | tr '\n' ' ')"

# Neither the middle click nor the host's request for our own menu shows the window.
item_call SecondaryActivate 0 0 >/dev/null
item_call ContextMenu 0 0 >/dev/null
sleep 0.5
main_hidden || fail "a middle click or the menu request showed the window"

menu_click "Show window"
wait_until main_window || fail "Show window did not bring the window back"
wait_until main_focused || fail "Show window did not activate the window"
OPEN=0 layout_is "$SHOWN" || fail "menu read while shown: $(OPEN=0 menu_layout | tr '\n' ' ')"

# Find window: no Wayland program can move itself; it brings the window forward where the
# compositor has it.
as_user swaymsg "[pid=$QPID] move position 300 200" >/dev/null
place="$(main_field 5),$(main_field 6)"
menu_click "Find window"
sleep 0.3
main_focused || fail "Find window did not activate the window"
[ "$(main_field 5),$(main_field 6)" = "$place" ] || fail "Find window moved the window"

menu_click "Exit Quillet"
wait_until quillet_gone || fail "Exit Quillet did not end the program"
QPID=""
wait_until item_gone || fail "the item stayed on the watcher after Exit"

# Exit from the tray while a modal dialog is open, with an edit pending: the exit save runs and
# what would follow the dialog does nothing. The primary click behind the dialog answers too.
dialog() { windows | grep -v '|Quillet 1\.0' | grep .; }
n=0
for open in "ctrl o" "ctrl F1" "ctrl Delete"; do
    n=$((n + 1))
    start_quillet
    find_item
    type_keys -k Return "$n"
    type_keys -M ${open% *} -k ${open#* } -m ${open% *}
    wait_until dialog || fail "$open opened no dialog"
    item_call Activate 0 0 >/dev/null
    menu_click "Exit Quillet"
    wait_until quillet_gone || fail "Exit Quillet behind the dialog of $open did not end the program"
    QPID=""
    # Each run typed its number at the start of the body: "321" before the third exit.
    [ "$(ini_value "$NOTES" 1 Note)" = "$(seq -s '' "$n" -1 1)$BODY1" ] ||
        fail "the exit behind the dialog of $open did not save the note: $(ini_value "$NOTES" 1 Note)"
    [ "$(hive_value "$KEY" Last)" = '"1"' ] || fail "the exit save did not write Last"
    [ "$(ini_value "$NOTES" Notes Notes)" = "1;2;3;" ] || fail "a note went with the dialog"
done

# No host: no item, and closing leaves the window reachable.
stop_session
BAR=0 start_session
start_quillet
type_keys -M alt -k F4 -m alt
sleep 0.5
main_window >/dev/null || fail "without a tray host closing hid the window"
quillet_running || fail "without a tray host closing ended the program"
type_keys -M ctrl -k F4 -m ctrl
wait_until quillet_gone || fail "Ctrl+F4 did not end the program"
QPID=""
echo "PASS"
