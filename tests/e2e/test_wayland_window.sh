#!/usr/bin/env bash
# Native Wayland (headless sway, swaybar's tray): the window comes at the stored size with its
# title; keys typed before any click reach the subject and the body and are saved after the
# delay; closing hides the window to the tray and the item's Activate brings it back; the exit
# save writes the size the compositor gave and keeps the stored Left and Top, which no Wayland
# program can know; the next start restores that size. A second copy and SIGTERM behave as on
# X11.
source "$(dirname "$0")/sway.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 2
prepare_profile Anne "$NOTES"
BODY1="$(ini_value "$NOTES" 1 Note)"
KEY='Software\Velmarsh\Quillet\Anne'
# Left 50, top 100, 800 by 500; a short save delay keeps the test quick.
store_window 50 100 800 500 277
echo '"SaveDelai"=dword:000005dc' >>"$HIVE"

start_session
start_quillet
[ "$(main_field 2)" = xdg_shell ] || fail "the window is no native Wayland window: $(main_window)"
[[ "$(main_field 3)" =~ ^(quillet|example\.velmarsh\.Quillet)$ ]] || fail "app_id $(main_field 3)"
[ "$(main_field 4)" = "Quillet 1.0 - Anne" ] || fail "title \"$(main_field 4)\""
main_size_is 800x500 || fail "size $(main_field 7)x$(main_field 8), not 800x500"
wait_until main_focused || fail "the new window did not get the focus"

# No click first: the subject has the focus, Return goes to the body, Tab back to the subject
# (which selects its text).
type_keys -k Return "typed " -k Tab "Wayland"
[ "$(ini_value "$NOTES" 1 Note)" = "$BODY1" ] || fail "the note was written before the delay"
subject_is() { [ "$(ini_value "$NOTES" 1 Subject)" = "$1" ]; }
wait_until subject_is Wayland ||
    fail "the typed subject was not saved: $(ini_value "$NOTES" 1 Subject)"
[ "$(ini_value "$NOTES" 1 Note)" = "typed $BODY1" ] ||
    fail "the typed body was not saved: $(ini_value "$NOTES" 1 Note)"

# Alt+F4 hides the window to the tray; the item's primary click brings it back, focused.
find_item
type_keys -M alt -k F4 -m alt
wait_until main_hidden || fail "Alt+F4 did not hide the window"
quillet_running || fail "closing the window ended the program"
sni_service >/dev/null || fail "the tray item went away with the window"
item_call Activate 0 0 >/dev/null
wait_until main_window || fail "Activate did not bring the window back"
wait_until main_focused || fail "the window came back without the focus"
# The compositor's close request, as from a close box, does the same.
as_user swaymsg "[pid=$QPID] kill" >/dev/null
wait_until main_hidden || fail "the compositor's close did not hide the window"
item_call Activate 0 0 >/dev/null
wait_until main_window || fail "Activate did not bring the window back after the close"

# The user makes it smaller (sway's size takes in its border and title); the exit save writes
# the window's new size and the stored place.
as_user swaymsg "[pid=$QPID] resize set width 700 px height 400 px" >/dev/null
resized() { ! main_size_is 800x500; }
wait_until resized || fail "sway did not resize the window"
read -r W H <<<"$(main_field 7) $(main_field 8)"
type_keys -M ctrl -k F4 -m ctrl
wait_until quillet_gone || fail "Ctrl+F4 did not end the program"
QPID=""
dword() { printf 'dword:%08x' "$1"; }
for pair in Left:50 Top:100 Right:$((50 + W)) Bottom:$((100 + H)); do
    [ "$(hive_value "$KEY" "${pair%%:*}")" = "$(dword "${pair#*:}")" ] ||
        fail "${pair%%:*} is $(hive_value "$KEY" "${pair%%:*}"), not ${pair#*:}"
done

start_quillet
main_size_is "${W}x$H" || fail "the size $(main_field 7)x$(main_field 8) is not ${W}x$H"

# As on X11: a second copy says so and leaves the first alone, and SIGTERM with an edit pending
# (a shutdown) saves it.
"${SESSION_USER[@]}" "$QUILLET" >"$E2E_DIR/second.log" 2>&1 &
SECOND=$!
second_box() { QPID=$SECOND windows | grep .; }
wait_until second_box || fail "the second copy showed no message"
[ "$(second_box | wc -l)" -eq 1 ] || fail "the second copy opened more than its message"
type_keys -k Return
wait_until bash -c "! kill -0 $SECOND" || fail "the second copy did not end after OK"
wait "$SECOND" || fail "the second copy did not exit with 0"
quillet_running || fail "the first copy ended"
wait_until main_focused || fail "the first copy did not get the focus back"
type_keys -k Return "shutdown "
kill -TERM "$QPID"
wait_until quillet_gone || fail "SIGTERM did not end the program"
QPID=""
[ "$(ini_value "$NOTES" 1 Note)" = "shutdown typed $BODY1" ] ||
    fail "the pending edit was lost at SIGTERM: $(ini_value "$NOTES" 1 Note)"
echo "PASS"
