#!/usr/bin/env bash
# The program on X11 through XWayland inside sway, its tray a StatusNotifier item on swaybar: the
# window at the stored size, its close box hides it to the tray, the item's primary click brings it
# back, the host's request for the menu opens it at the mouse, Exit from the tray behind the about box ends the program, and the exit save writes the
# window's real place, which X11 tells.
source "$(dirname "$0")/sway.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 2
prepare_profile Anne "$NOTES"
KEY='Software\Velmarsh\Quillet\Anne'
store_window 50 100 800 500 277

XWAYLAND=1 start_session
export QT_QPA_PLATFORM=xcb
start_quillet
[ "$(main_field 2)" = xwayland ] || fail "the window is not an X11 one: $(main_window)"
[ "$(main_field 4)" = "Quillet 1.0 - Anne" ] || fail "title \"$(main_field 4)\""
main_size_is 800x500 || fail "size $(main_field 7)x$(main_field 8), not 800x500"

# The compositor's close (the close box) hides the window to the tray.
find_item
as_user swaymsg "[pid=$QPID] kill" >/dev/null
wait_until main_hidden || fail "closing did not hide the window"
quillet_running || fail "closing the window ended the program"
item_call Activate 0 0 >/dev/null
wait_until main_window || fail "Activate did not bring the window back"

# swaybar draws no menus: it asks the program to open its own, which X11 lets it do at the mouse.
x() { as_user env DISPLAY="$X_DISPLAY" "$@"; }
tray_menu() {
    local id
    for id in $(x xdotool search --onlyvisible --pid "$QPID" 2>/dev/null); do
        [ "$(x xdotool getwindowname "$id")" = "Quillet 1.0 - Anne" ] && continue
        eval "$(x xdotool getwindowgeometry --shell "$id")"
        echo "$X $Y $WIDTH $HEIGHT"
        return 0
    done
    return 1
}
menu_gone() { ! tray_menu; }
item_call ContextMenu 0 0 >/dev/null
wait_until tray_menu || fail "the host's menu request opened no menu"
read -r MENU_X MENU_Y MENU_W MENU_H <<<"$(tray_menu)"
eval "$(x xdotool getmouselocation --shell)"
[ "$MENU_X,$MENU_Y" = "$X,$Y" ] || fail "the menu opened at $MENU_X,$MENU_Y, not at the mouse $X,$Y"
[ "$MENU_H" -gt "$MENU_W" ] && fail "the menu is ${MENU_W}x$MENU_H"
x xdotool key Escape
wait_until menu_gone || fail "Escape did not close the menu"

# sway places X11 windows itself too, but X11 tells the program where: the exit save writes it.
read -r X Y W H <<<"$(main_field 5) $(main_field 6) $(main_field 7) $(main_field 8)"
type_keys -M ctrl -k F1 -m ctrl
about() { other_window "About Quillet"; }
wait_until about || fail "Ctrl+F1 did not open the about box"
menu_click "Exit Quillet"
wait_until quillet_gone || fail "Exit Quillet behind the about box did not end the program"
QPID=""
wait_until item_gone || fail "the item stayed on the watcher after Exit"
dword() { printf 'dword:%08x' "$1"; }
for pair in Left:$X Top:$Y Right:$((X + W)) Bottom:$((Y + H)); do
    [ "$(hive_value "$KEY" "${pair%%:*}")" = "$(dword "${pair#*:}")" ] ||
        fail "${pair%%:*} is $(hive_value "$KEY" "${pair%%:*}"), not ${pair#*:}"
done
echo "PASS"
