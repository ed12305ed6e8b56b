#!/usr/bin/env bash
# The window at the design's size on a 1280 by 800 screen under a panel that reserves its strip:
# the splitter widens the list, a four-digit year fits the list and the subject bar, every
# dialog's frame (title bar included) is centred on the free area, at a display scale of 2
# the window fits the screen, and a window off the screen comes back onto it. E2E_SHOTS=folder
# keeps the screenshots there.
source "$(dirname "$0")/lib.sh" "$1"
export E2E_SCREEN=1280x800 E2E_STRUT=1

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 3
sed -i 's|^Date=01/02/25 |Date=01/02/2024 |' "$NOTES"
prepare_profile Anne "$NOTES"
KEY='Software\Velmarsh\Quillet\Anne'

shot() {
    [ -n "${E2E_SHOTS:-}" ] || return 0
    mkdir -p "$E2E_SHOTS"
    import -window root "$E2E_SHOTS/$1.png"
}

window_named() { xdotool search --all --onlyvisible --pid "$QPID" --name "$1" | head -1 | grep .; }

# The frame of the window whose caption matches $1 is centred on the area the panel leaves
# (0,26 1280x774), to a pixel.
check_centred() {
    local name="$1" w x y width height
    wait_until window_named "$name" || fail "no window \"$name\""
    w="$(window_named "$name")"
    sleep 0.3
    read -r x y width height <<<"$(frame_of "$w")"
    local dx=$((2 * x + width - 1280)) dy=$((2 * y + height - 2 * 26 - 774))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] ||
        fail "\"$name\" is not centred: frame $x,$y ${width}x$height"
}

start_desktop
start_quillet
W="$(main_window)"
focus_window "$W"
shot default-size

# Dragging the splitter far right widens the list beyond what the right pane's controls need.
xdotool mousemove --window "$W" 278 250 mousedown 1
xdotool mousemove --window "$W" 400 250 mousemove --window "$W" 600 250
sleep 0.2
xdotool mouseup 1
sleep 0.3
shot list-widened

check_centred_dialog() {
    local keys="$1" name="$2"
    focus_window "$W"
    xdotool key "$keys"
    check_centred "$name"
    xdotool key Escape
    wait_until bash -c "! xdotool search --all --onlyvisible --pid $QPID --name '$name' | grep -q ." ||
        fail "\"$name\" did not close"
}
check_centred_dialog ctrl+o '^Options$'
check_centred_dialog ctrl+F1 '^About Quillet$'
check_centred_dialog ctrl+Delete '^Confirm note removal$'

exit_with_keys
width=$((16#$(hive_value "$KEY" ListWidth | cut -d: -f2)))
[ "$width" -ge 500 ] || fail "the splitter widened the list to $width pixels only"

# The profile dialogs, on a start that asks for the profile.
sed -i '/^"SingleUser"=/d' "$HIVE"
start_quillet
check_centred '^Select profile$'
USERS_DLG="$(window_named '^Select profile$')"
click_at "$USERS_DLG" 97 25
check_centred '^Create new profile$'
xdotool key Escape
sleep 0.3
focus_window "$USERS_DLG"
xdotool key Down
click_at "$USERS_DLG" 137 25
check_centred '^Confirm profile removal$'
xdotool key Escape
sleep 0.3
kill "$QPID"
wait "$QPID" 2>/dev/null || true
QPID=""

# At a display scale of 2 the design's window (697 by 461) is larger than the screen: it opens
# shrunk to fit, its status bar in sight, and the stored values stay as they were.
prepare_profile Anne "$NOTES"
store_window 10 10 697 461 277
QT_SCALE_FACTOR=2 start_quillet
W="$(main_window)"
sleep 0.5
read -r x y width height <<<"$(frame_of "$W")"
[ "$x" -ge 0 ] && [ "$y" -ge 26 ] && [ $((x + width)) -le 1280 ] && [ $((y + height)) -le 800 ] ||
    fail "at scale 2 the window's frame $x,$y ${width}x$height leaves the screen"
shot scale-2
exit_with_keys
for pair in Left:0000000a Top:0000000a Right:000002c3 Bottom:000001d7; do
    [ "$(hive_value "$KEY" "${pair%%:*}")" = "dword:${pair#*:}" ] ||
        fail "${pair%%:*} is $(hive_value "$KEY" "${pair%%:*}") after a run at scale 2"
done

# The window's frame lies whole on a screen of SCREEN_WIDTH by SCREEN_HEIGHT.
frame_on_screen() {
    local w x y width height
    w="$(main_window)"
    read -r x y width height <<<"$(frame_of "$w")"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le "$1" ] && [ $((y + height)) -le "$2" ]
}
# The stored place is LEFT TOP (in hex, as the hive writes them), whatever was shown.
kept_place() {
    [ "$(hive_value "$KEY" Left)" = "dword:$1" ] && [ "$(hive_value "$KEY" Top)" = "dword:$2" ] ||
        fail "the stored place became $(hive_value "$KEY" Left), $(hive_value "$KEY" Top)"
}

# A place stored on a larger screen (1920 by 1080) opens on this one; the stored place stays.
prepare_profile Anne "$NOTES"
store_window 1500 900 697 461 277
start_quillet
wait_until frame_on_screen 1280 800 || fail "the window from a larger screen is off this one"
exit_with_keys
kept_place 000005dc 00000384

# A screen made smaller under the window brings it onto what is left of the screen; the exit
# keeps the place the window had.
prepare_profile Anne "$NOTES"
store_window 600 300 697 461 277
start_quillet
sleep 0.5
xrandr --newmode 1024x600 1 1024 1024 1024 1024 600 600 600 600 &&
    xrandr --addmode screen 1024x600 &&
    xrandr --output screen --mode 1024x600 --fb 1024x600 || fail "the screen could not be made smaller"
wait_until frame_on_screen 1024 600 || fail "the window was left off the smaller screen"
shot smaller-screen
exit_with_keys
kept_place 00000258 0000012c
echo "PASS"
