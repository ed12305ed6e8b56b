#!/usr/bin/env bash
# Takes a screenshot of every window of a build of Quillet, each alone on a 1280 by 800 screen
# under openbox and trayer, so that two builds can be compared picture for picture:
#     bench/screenshots.sh old/quillet /tmp/before && bench/screenshots.sh build/quillet /tmp/after
#     for f in /tmp/before/*.png; do compare -metric AE "$f" "/tmp/after/${f##*/}" null:; echo; done
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: bench/screenshots.sh path/to/quillet output-folder" >&2; exit 2; }
OUT="$(mkdir -p "$2" && readlink -f "$2")"
source tests/e2e/lib.sh "$1"
export E2E_SCREEN=1280x800

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 3 120
prepare_profile Anne "$NOTES"
window_named() { xdotool search --all --onlyvisible --pid "$QPID" --name "$1" | head -1 | grep .; }
shot() {
    sleep 0.6
    import -window root "$OUT/$1.png"
}
# Opens a dialog with KEYS, shoots it as NAME, closes it with Escape.
dialog_shot() {
    local keys="$1" caption="$2" name="$3"
    focus_window "$W"
    xdotool key $keys
    wait_until window_named "$caption" || fail "no window \"$caption\""
    shot "$name"
    xdotool key Escape
    sleep 0.3
}

start_desktop
start_quillet
W="$(main_window)"
shot main-window
focus_window "$W"
xdotool key ctrl+f
xdotool type --delay 30 "note 2"
xdotool key F3
shot find
xdotool key Escape
sleep 0.3
dialog_shot ctrl+F1 '^About Quillet$' about
dialog_shot ctrl+Delete '^Confirm note removal$' note-removal
focus_window "$W"
xdotool key ctrl+o
wait_until window_named '^Options$' || fail "no options dialog"
shot options-general
xdotool key ctrl+Tab
shot options-appearance
xdotool key ctrl+Tab
shot options-profiles
xdotool key Escape
sleep 0.3
# The tray icon is the program's small window inside trayer; its menu opens on the right button.
for w in $(xdotool search --onlyvisible --pid "$QPID"); do
    size="$(xdotool getwindowgeometry "$w" | awk '/Geometry/ { print $2 }')"
    [ "${size%x*}" -le 32 ] && TRAY="$w"
done
xdotool mousemove --window "${TRAY:?no tray icon}" 8 8 click 3
shot tray-menu
xdotool key Escape
sleep 0.3
# A note removed (Yes is Shift+Tab away), then the removed notes and the copy that it made.
focus_window "$W"
xdotool key ctrl+Delete
wait_until window_named '^Confirm note removal$' || fail "no removal confirmation"
xdotool key shift+Tab Return
sleep 0.3
dialog_shot "--delay 300 alt+m n" '^Removed notes$' removed-notes
dialog_shot "--delay 300 alt+m b" '^Restore a backup$' restore-backup
exit_with_keys

# The list drawn again and again: gone to its end and back, twice, on more notes than it shows.
write_notes "$NOTES" 60 120
start_quillet
W="$(main_window)"
focus_window "$W"
for key in ctrl+4 ctrl+1 ctrl+4 ctrl+1 ctrl+3 ctrl+3; do
    xdotool key "$key"
    sleep 0.2
done
shot main-window-moved
exit_with_keys

# The profile dialogs, on a start that asks for the profile.
sed -i '/^"SingleUser"=/d' "$HIVE"
start_quillet
wait_until window_named '^Select profile$' || fail "no profile dialog"
USERS="$(window_named '^Select profile$')"
shot select-profile
click_at "$USERS" 97 25
wait_until window_named '^Create new profile$' || fail "no new-profile dialog"
shot new-profile
xdotool key Escape
sleep 0.3
focus_window "$USERS"
xdotool key Down
click_at "$USERS" 137 25
wait_until window_named '^Confirm profile removal$' || fail "no removal confirmation"
shot profile-removal
echo "screenshots in $OUT: $(cd "$OUT" && ls | tr '\n' ' ')"
