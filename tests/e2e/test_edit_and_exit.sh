#!/usr/bin/env bash
# Types into a note, waits for the save delay, checks the notes file, exits with Ctrl+F4 and
# checks what the exit save left in the profile key.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 3
prepare_profile Anne "$NOTES"
# A short save delay keeps the test quick; the path through the timer is the same.
printf '"SaveDelai"=dword:000001f4\n' >>"$HIVE"

start_desktop
start_quillet
W="$(main_window)"

# The first note is current: click into the body, go to its end and type.
click_at "$W" 450 250
xdotool key ctrl+End
xdotool type --delay 20 " typed"
sleep 0.2
[ "$(ini_value "$NOTES" 1 Note)" = "$(python3 -c 'print("".join(chr(97 + (1 + k) % 26) for k in range(20)))')" ] ||
    fail "the note was written before the save delay ran out"
wait_until grep -q "typed" "$NOTES" || fail "the edit was not saved after the delay"
[ "$(ini_value "$NOTES" 1 Note)" = "$(python3 -c 'print("".join(chr(97 + (1 + k) % 26) for k in range(20)))') typed" ] ||
    fail "unexpected note text: $(ini_value "$NOTES" 1 Note)"

# Ctrl+3 moves to the next note, which becomes the remembered one.
xdotool key ctrl+3
sleep 0.3
exit_with_keys

KEY='Software\Velmarsh\Quillet\Anne'
[ "$(hive_value "$KEY" Last)" = '"2"' ] || fail "Last is $(hive_value "$KEY" Last)"
for name in Top Bottom Left Right ListWidth; do
    [[ "$(hive_value "$KEY" "$name")" == dword:* ]] || fail "$name was not written"
done
for name in ShowList WordWrap ShowStatusBar ShowNavBar ShowSubject; do
    [ "$(hive_value "$KEY" "$name")" = "dword:00000001" ] || fail "$name is not true"
done
[ "$(hive_value "$KEY" ListWidth)" = "dword:00000115" ] || fail "ListWidth is not 277"
top=$((16#$(hive_value "$KEY" Top | cut -d: -f2)))
bottom=$((16#$(hive_value "$KEY" Bottom | cut -d: -f2)))
[ $((bottom - top)) -eq 461 ] || fail "the window is $((bottom - top)) high, not 461"

# Start again: the same geometry comes back, and the exit writes the same four values.
before="$(for n in Top Bottom Left Right; do hive_value "$KEY" $n; done)"
start_quillet
exit_with_keys
after="$(for n in Top Bottom Left Right; do hive_value "$KEY" $n; done)"
[ "$before" = "$after" ] || fail "the geometry moved between runs: $before / $after"
echo "PASS"
