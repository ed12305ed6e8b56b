#!/usr/bin/env bash
# Opens the options with Ctrl+O, is refused a delay that is no number, then confirms a new delay
# and start at log-in from the keyboard; checks the hive, the autostart entry, and that the next
# edit is saved after the new delay.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 2
prepare_profile Anne "$NOTES"
KEY='Software\Velmarsh\Quillet\Anne'

start_desktop
start_quillet
W="$(main_window)"

# The window that has the focus, by its caption (the tray icon's window may carry any name).
active_is() { [[ "$(xdotool getactivewindow getwindowname)" == $1 ]]; }

xdotool windowactivate --sync "$W" 2>/dev/null || true
xdotool key --window "$W" ctrl+o
wait_until active_is "Options*" || fail "Ctrl+O did not open the options"
sleep 0.2

# The delay edit has the focus: a text that is no number is refused and the dialog stays.
xdotool key ctrl+a BackSpace
xdotool type --delay 20 "abc"
xdotool key Return
wait_until active_is "Quillet" || fail "no message for a delay that is no number"
xdotool key Return
wait_until active_is "Options*" || fail "the options closed on a refused delay"
[ -z "$(hive_value "$KEY" SaveDelai)" ] || fail "a refused delay was stored"

# Now a valid delay; Tab Tab reaches "Load with WinBlows", Space ticks it, Return is OK.
xdotool key ctrl+a BackSpace
xdotool type --delay 20 "1234"
xdotool key Tab Tab space Return
wait_until active_is "Quillet 1.0*" || fail "the options did not close on OK"

[ "$(hive_value "$KEY" SaveDelai)" = "dword:000004d2" ] ||
    fail "SaveDelai is $(hive_value "$KEY" SaveDelai), not 1234"
[ "$(hive_value 'Software\Velmarsh\Quillet' LoadAtStartup)" = "dword:00000001" ] ||
    fail "LoadAtStartup was not set"
[ -f "$AUTOSTART" ] || fail "no autostart entry"
grep -qxF "Exec=\"$QUILLET\"" "$AUTOSTART" ||
    fail "the autostart entry does not start $QUILLET: $(grep '^Exec=' "$AUTOSTART")"

# The new delay applies at once: an edit is saved after about 1.2 s, long before 5 s.
click_at "$W" 450 250
xdotool key --window "$W" ctrl+End
xdotool type --window "$W" --delay 20 " later"
E2E_TIMEOUT=4
wait_until grep -q "later" "$NOTES" || fail "the edit was not saved after the new delay"
unset E2E_TIMEOUT

exit_with_keys
[ "$(hive_value "$KEY" SaveDelai)" = "dword:000004d2" ] || fail "SaveDelai changed at exit"
echo "PASS"
