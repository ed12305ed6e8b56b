#!/usr/bin/env bash
# The tray: the close box hides the window and its taskbar entry while the program runs on with
# its icon; a single click on the icon does nothing, a double click brings the window back; the
# icon's menu opens at the mouse and closes on a click elsewhere; Exit Quillet from that menu
# ends the program with the exit save and takes the icon away, also while a modal dialog is open.
# Without a tray host the close box minimises the window instead, and a tray that comes later
# gets the icon.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 3
prepare_profile Anne "$NOTES"
BODY1="$(ini_value "$NOTES" 1 Note)"
KEY='Software\Velmarsh\Quillet\Anne'

# The program's tray icon: its small window inside the tray host.
tray_icon() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$QPID" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" -le 32 ] && [ "$HEIGHT" -le 32 ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
# The tray menu: the program's visible window that is neither the icon, the main window nor a
# dialog (its geometry as X Y W H on the second line).
tray_menu() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$QPID" 2>/dev/null); do
        [ "$id" = "$ICON" ] && continue
        case "$(xdotool getwindowname "$id")" in "Quillet 1.0"* | "About Quillet") continue ;; esac
        eval "$(xdotool getwindowgeometry --shell "$id")"
        echo "$id"
        echo "$X $Y $WIDTH $HEIGHT"
        return 0
    done
    return 1
}
main_hidden() { ! main_window; }
menu_gone() { ! tray_menu; }
in_client_list() { xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$1")"; }
icon_in_tray() {
    local tray
    for tray in $(xdotool search --class trayer); do
        xwininfo -id "$tray" -tree | grep -qi "$(printf '0x%x' "$ICON") " && return 0
    done
    return 1
}
# Clicks the close box of window W's frame (openbox puts it at the right end of the title).
click_close_box() {
    local x y w extents
    x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
    w=$(xwininfo -id "$1" | awk '/Width:/ {print $2}')
    read -r -a extents <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
    xdotool mousemove $((x + w + extents[1] - 11)) $((y - extents[2] / 2)) click 1
}
open_tray_menu() {
    xdotool mousemove --window "$ICON" 11 12 click 3
    wait_until tray_menu || fail "the tray menu did not open"
    read -r MENU_X MENU_Y MENU_W MENU_H <<<"$(tray_menu | sed -n 2p)"
}
# Clicks the menu's last item, "Exit Quillet".
click_exit_item() {
    xdotool mousemove $((MENU_X + MENU_W / 2)) $((MENU_Y + MENU_H - 12)) sleep 0.2 click 1
}

# The tray host started by the desktop, and a new one in its place.
stop_tray() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = trayer ] && kill "$pid"
    done
    wait_until no_tray || fail "the tray host did not end"
}
start_tray() {
    trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 26 \
        --SetDockType true --transparent false >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    wait_until xdotool search --class trayer || fail "no tray host"
}
no_tray() { ! xdotool search --class trayer; }
iconic() { xprop -id "$1" WM_STATE | grep -q Iconic; }

start_desktop
start_quillet
W="$(main_window)"
ICON="$(tray_icon)" || fail "no tray icon"
icon_in_tray || fail "the icon is not inside the tray host"
in_client_list "$W" || fail "the window has no taskbar entry"

# An edit waits for the save delay (5 s); the close box saves it and hides the window.
click_at "$W" 450 250
xdotool key ctrl+End
xdotool type --delay 20 " closed"
before=$(xwininfo -id "$W" | awk '/Absolute upper-left/ {print $4}' | tr '\n' ' ')
click_close_box "$W"
wait_until main_hidden || fail "the close box did not hide the window"
[ "$(ini_value "$NOTES" 1 Note)" = "$BODY1 closed" ] || fail "closing did not save the note"
quillet_running || fail "closing the window ended the program"
in_client_list "$W" && fail "the hidden window kept its taskbar entry"
tray_icon >/dev/null || fail "the tray icon went away with the window"

# A single click does nothing; a double click brings the window back where it was.
xdotool mousemove --window "$ICON" 11 12 click 1
sleep 0.8
main_hidden || fail "a single click on the icon showed the window"
xdotool mousemove --window "$ICON" 11 12 click --repeat 2 --delay 80 1
wait_until main_window || fail "the icon's double click did not bring the window back"
in_client_list "$W" || fail "the shown window has no taskbar entry"
after=$(xwininfo -id "$W" | awk '/Absolute upper-left/ {print $4}' | tr '\n' ' ')
[ "$before" = "$after" ] || fail "the window came back at $after instead of $before"

# The right button opens the menu at the mouse; a click elsewhere closes it.
open_tray_menu
read -r MX MY <<<"$(xdotool getmouselocation --shell | awk -F= '/^[XY]=/ {print $2}' | tr '\n' ' ')"
[ "$MX" -ge "$MENU_X" ] && [ "$MX" -le $((MENU_X + MENU_W)) ] && [ "$MY" -ge $((MENU_Y - 2)) ] &&
    [ "$MY" -le $((MENU_Y + 2)) ] || fail "the menu at $MENU_X,$MENU_Y is not at the mouse $MX,$MY"
[ -n "${E2E_SHOTS:-}" ] && import -window root "$E2E_SHOTS/tray-menu.png"
xdotool mousemove 640 800 click 1
wait_until menu_gone || fail "a click elsewhere did not close the tray menu"
quillet_running || fail "closing the menu ended the program"

# Exit Quillet from the tray while the about box is open: the exit save runs, the program ends
# and its icon is gone.
click_at "$W" 450 250
xdotool key ctrl+End
xdotool type --delay 20 " exit"
xdotool key ctrl+F1
wait_until xdotool search --all --onlyvisible --pid "$QPID" --name '^About Quillet$' ||
    fail "Ctrl+F1 did not open the about box"
[ -n "${E2E_SHOTS:-}" ] && import -window root "$E2E_SHOTS/about-box.png"
# Behind the box the icon still answers: Close window from its menu (by keys: Up, Up is the
# item above Exit Quillet), then a double click brings the window back.
open_tray_menu
xdotool key Up Up Return
wait_until main_hidden || fail "Close window behind the about box did not hide the window"
xdotool mousemove --window "$ICON" 11 12 click --repeat 2 --delay 80 1
wait_until main_window || fail "the icon's double click behind the about box did nothing"
open_tray_menu
click_exit_item
wait_until quillet_gone || fail "Exit Quillet behind the about box did not end the program"
QPID=""
xwininfo -id "$ICON" >/dev/null 2>&1 && fail "the tray icon is still there"
[ "$(ini_value "$NOTES" 1 Note)" = "$BODY1 closed exit" ] || fail "the exit did not save the note"
[ "$(hive_value "$KEY" Last)" = '"1"' ] || fail "the exit save did not write Last"

# And without a dialog: the menu's Exit Quillet ends the program.
start_quillet
ICON="$(tray_icon)" || fail "no tray icon after the restart"
open_tray_menu
click_exit_item
wait_until quillet_gone || fail "Exit Quillet did not end the program"
QPID=""
xwininfo -id "$ICON" >/dev/null 2>&1 && fail "the tray icon is still there after Exit"

# No tray host: the close box minimises the window, which keeps its taskbar entry.
stop_tray
start_quillet
W="$(main_window)"
tray_icon >/dev/null && fail "an icon showed without a tray host"
click_close_box "$W"
wait_until iconic "$W" || fail "without a tray the close box did not minimise the window"
in_client_list "$W" || fail "the minimised window lost its taskbar entry"
quillet_running || fail "closing the window without a tray ended the program"
xdotool windowactivate "$W"
wait_until main_window || fail "the minimised window did not come back"

# A tray host that starts later gets the icon, and closing hides to it again.
start_tray
wait_until tray_icon || fail "the icon did not dock in a tray that came later"
ICON="$(tray_icon)"
click_close_box "$W"
wait_until main_hidden || fail "the close box did not hide the window to the late tray"
open_tray_menu
click_exit_item
wait_until quillet_gone || fail "Exit Quillet from the late tray did not end the program"
QPID=""
echo "PASS"
