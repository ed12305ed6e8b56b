#!/usr/bin/env bash
# The StatusNotifier tray under native Wayland (swaybar as the host, driven over D-Bus as a host
# drives it): the item's tip, title and icon; the menu's five items, with Find window and Close
# window enabled only while the window shows, also for a host that reads the menu without
# opening it; each item; the primary click shows the window, the middle click and the host's
# own menu request do nothing. Without a host, closing leaves the window where it is (sway has
# no minimised state); a host that comes later gets the item.
source "$(dirname "$0")/sway.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 3
prepare_profile Anne "$NOTES"

start_session
start_quillet
find_item
item_property ToolTip | grep -q "'Quillet'" || fail "tip: $(item_property ToolTip)"
item_property Title | grep -q "'Quillet'" || fail "title: $(item_property Title)"
[ "$(item_property IconPixmap | wc -c)" -gt 1000 ] || fail "the item has no icon"
shot window-and-bar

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

# The host goes (swaybar held the watcher too): closing leaves the window where it is, reachable.
# A host that comes back gets the item again, and closing hides to it once more.
start_quillet
find_item
bar_pid="$(bus -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetConnectionUnixProcessID "$WATCHER" | grep -o '[0-9]*' | tail -1)"
[ "$(cat "/proc/$bar_pid/comm" 2>/dev/null)" = swaybar ] || fail "the watcher is not swaybar's"
kill "$bar_pid"
no_host() { ! host_registered; }
wait_until no_host || fail "the watcher stayed after swaybar ended"
as_user swaymsg "[pid=$QPID] kill" >/dev/null
sleep 0.5
main_window >/dev/null || fail "without a tray host closing hid the window"
quillet_running || fail "without a tray host closing ended the program"
as_user swaymsg reload >/dev/null
wait_until host_registered || fail "swaybar did not come back"
wait_until sni_service || fail "the item did not come back to the new host"
SNI="$(sni_service)"
as_user swaymsg "[pid=$QPID] kill" >/dev/null
wait_until main_hidden || fail "closing did not hide the window to the new host"
menu_click "Exit Quillet"
wait_until quillet_gone || fail "Exit Quillet from the new host did not end the program"
QPID=""
echo "PASS"
