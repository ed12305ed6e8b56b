#!/usr/bin/env bash
# The first run on a clean account: the keys and the autostart entry appear, the empty profile
# dialog opens, a profile is created through Qt's Save dialog (a path typed without extension)
# and chosen from the keyboard, the main window opens with the designed geometry on the welcome
# note, and Ctrl+F4 leaves the profile's settings in the hive. At the next start, closing the
# profile dialog ends the program.
source "$(dirname "$0")/lib.sh" "$1"

NOTES_DIR="$E2E_DIR/notes dir"
mkdir -p "$NOTES_DIR"
NOTES="$NOTES_DIR/anne.ini"
SETTINGS='Software\Velmarsh\Quillet'

# The visible window of the program whose caption matches the pattern.
# --all: xdotool otherwise takes a window matching either the process or the caption.
window_named() { xdotool search --all --onlyvisible --pid "$QPID" --name "$1" | head -1 | grep .; }
# Keys go to the focused widget of window W, as a person's would (XTEST, not a sent event).
key_to() {
    local w="$1"
    shift
    xdotool windowactivate --sync "$w" 2>/dev/null || true
    xdotool key --delay 50 "$@"
    sleep 0.3
}
type_to() {
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    xdotool type --delay 20 "$2"
    sleep 0.3
}

start_desktop
[ ! -e "$HIVE" ] || fail "the account is not clean"
start_quillet

USERS_DLG=""
wait_until window_named '^Select profile$' || fail "the profile dialog did not open"
USERS_DLG="$(window_named '^Select profile$')"

# Start-up has made the keys before it asked for a profile.
grep -qFx '[HKEY_CURRENT_USER\Software\Velmarsh]' "$HIVE" || fail "no maker key"
[ "$(hive_value "$SETTINGS" Version)" = "hex:00,00,00,00,00,00,f0,3f" ] ||
    fail "Version is $(hive_value "$SETTINGS" Version)"
[ "$(hive_value "$SETTINGS" LoadAtStartup)" = "dword:00000001" ] || fail "LoadAtStartup is not true"
[ -f "$AUTOSTART" ] || fail "no autostart entry"
grep -qFx "Exec=\"$QUILLET\"" "$AUTOSTART" || fail "autostart runs: $(grep '^Exec=' "$AUTOSTART")"
[ -z "$(hive_value "$SETTINGS" Users)" ] || fail "a profile list exists already"

# The list is empty: Enter chooses nothing and Esc does not close the dialog.
key_to "$USERS_DLG" Return Escape
window_named '^Select profile$' >/dev/null || fail "the empty profile dialog closed"
[ -z "$(hive_value "$SETTINGS" LastUser)" ] || fail "an empty list chose a profile"

# The add button opens the new-profile dialog; the name field has the focus.
click_at "$USERS_DLG" 97 25
wait_until window_named '^Create new profile$' || fail "the new-profile dialog did not open"
ADD_DLG="$(window_named '^Create new profile$')"
type_to "$ADD_DLG" "Anne"
# Tab past the read-only path to Browse.
key_to "$ADD_DLG" Tab Tab space

# Qt's own Save dialog takes a typed full path in its file-name field; ".ini" is added.
wait_until window_named '^Save As$' || fail "the Save dialog did not open"
SAVE_DLG="$(window_named '^Save As$')"
sleep 0.3
type_to "$SAVE_DLG" "${NOTES%.ini}"
key_to "$SAVE_DLG" Return
wait_until bash -c "! xdotool search --onlyvisible --name '^Save As$' | grep -q ." ||
    fail "the Save dialog did not take the typed path"
sleep 0.5

# The focus is back on Browse: Tab to OK and press it.
key_to "$ADD_DLG" Tab Return
wait_until bash -c "! xdotool search --all --onlyvisible --pid $QPID --name '^Create new profile$' | grep -q ." ||
    fail "the new-profile dialog did not close"
[ -f "$NOTES" ] || fail "no notes file at $NOTES"
[ "$(hive_value "$SETTINGS" Users)" = '"Anne;"' ] || fail "Users is $(hive_value "$SETTINGS" Users)"
[ "$(hive_value "$SETTINGS\\Anne" Path2Ini)" = "\"$NOTES\"" ] ||
    fail "Path2Ini is $(hive_value "$SETTINGS\\Anne" Path2Ini)"

# The first arrow selects the new profile, Enter chooses it.
key_to "$USERS_DLG" Down Return
wait_until window_named '^Quillet 1\.0 - Anne$' || fail "the main window did not open on Anne"
W="$(window_named '^Quillet 1\.0 - Anne$')"
sleep 0.5
geometry="$(xdotool getwindowgeometry "$W" | awk '/Geometry:/ { print $2 }')"
[ "$geometry" = "697x461" ] || fail "the main window is $geometry, not 697x461"
quillet_running || fail "the program ended"

# The welcome note, in the file as it was created.
[ "$(ini_value "$NOTES" 0 Subject)" = "User successfully created" ] || fail "no welcome note"
[ "$(ini_value "$NOTES" 0 Note)" = "User Anne was successfully created and configured. A new file was created to save notes named \"$NOTES\"." ] ||
    fail "welcome text: $(ini_value "$NOTES" 0 Note)"
[ "$(ini_value "$NOTES" Notes Notes)" = "0;" ] || fail "note list: $(ini_value "$NOTES" Notes Notes)"

exit_with_keys

KEY="$SETTINGS\\Anne"
[ "$(hive_value "$SETTINGS" LastUser)" = '"Anne"' ] || fail "LastUser is $(hive_value "$SETTINGS" LastUser)"
[ -z "$(hive_value "$SETTINGS" SingleUser)" ] || fail "single-user mode was switched on"
[ "$(hive_value "$KEY" Last)" = '"0"' ] || fail "the welcome note was not current: Last is $(hive_value "$KEY" Last)"
for pair in Left:0000000a Top:0000000a Right:000002c3 Bottom:000001d7 ListWidth:00000115; do
    [ "$(hive_value "$KEY" "${pair%%:*}")" = "dword:${pair#*:}" ] ||
        fail "${pair%%:*} is $(hive_value "$KEY" "${pair%%:*}"), not 0x${pair#*:}"
done
for name in ShowList WordWrap ShowStatusBar ShowNavBar ShowSubject; do
    [ "$(hive_value "$KEY" "$name")" = "dword:00000001" ] || fail "$name is not true"
done

# The next start asks again (no single-user mode); its close box ends the program at once,
# without a message, a tray icon or a write.
before="$(cat "$HIVE")"
start_quillet
wait_until window_named '^Select profile$' || fail "the profile dialog did not open again"
xdotool windowactivate --sync "$(window_named '^Select profile$')" 2>/dev/null || true
xdotool key alt+F4
wait_until quillet_gone || fail "closing the profile dialog did not end the program"
QPID=""
[ "$(cat "$HIVE")" = "$before" ] || fail "cancelling the profile dialog changed the hive"
echo "PASS"
