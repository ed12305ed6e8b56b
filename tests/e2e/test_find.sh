#!/usr/bin/env bash
# Find across all notes in the real program, from the keyboard alone: Ctrl+F and a query typed,
# Enter into the body at the match, typing there saved as always; an accent found unaccented and
# the keys going to the subject where the words are; F3 across the notes and past the last
# match; Escape ending the search, so that the moves go through the whole list again; and
# quillet --find TEXT reaching the running copy. What is checked is what reached the notes file and the hive.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
python3 - "$NOTES" <<'EOF'
import sys
notes = [("Shopping", "bread and milk"), ("Recipes", "flour\xb6\xb6sugar"),
         ("Car", "Call the garage on Monday"), ("Caf\xe9", "coffee beans"),
         ("Garage door", "the garage key")]
out = ["[Notes]", "Notes=" + "".join(f"{i};" for i in range(1, len(notes) + 1))]
for i, (subject, body) in enumerate(notes, 1):
    out += [f"[{i}]", f"Subject={subject}", "Date=01/02/25 10:00:00", f"Note={body}"]
open(sys.argv[1], "wb").write(("\r\n".join(out) + "\r\n").encode("cp1252"))
EOF
prepare_profile Anne "$NOTES"
printf '"SaveDelai"=dword:000001f4\n' >>"$HIVE"
KEY='Software\Velmarsh\Quillet\Anne'
# Whether field KEY of note ID holds TEXT.
holds() { [ "$(ini_value "$NOTES" "$1" "$2")" = "$3" ]; }

start_desktop
start_quillet
W="$(main_window)"
focus_window "$W"

# Typed in capitals, found in the third note's body: Enter puts the caret at the match.
xdotool key ctrl+f
xdotool type --delay 30 "GARAGE monday"
sleep 0.4
xdotool key Return
sleep 0.2
xdotool type --delay 30 "big "
wait_until holds 3 Note "Call the big garage on Monday" ||
    fail "the text typed after Enter is not at the match: '$(ini_value "$NOTES" 3 Note)'"

# Ctrl+F from the body comes back to the field with its text selected: typing replaces it.
# The words are in a subject alone, so the caret goes there.
xdotool key ctrl+f
xdotool type --delay 30 "cafe"
xdotool key Return
sleep 0.2
xdotool type --delay 30 "Le "
wait_until holds 4 Subject "Le Café" ||
    fail "the subject is '$(ini_value "$NOTES" 4 Subject)'"

# A search of two notes: F3 goes from note 3's match to note 5's subject, where the keys go;
# on through note 5's body, and past the last match back to note 3's, with the note left saved.
xdotool key ctrl+f
xdotool type --delay 30 "garage"
xdotool key Return F3
sleep 0.2
xdotool type --delay 30 "Blue "
xdotool key F3 F3 F3
sleep 0.2
xdotool type --delay 30 "old "
wait_until holds 3 Note "Call the big old garage on Monday" ||
    fail "F3 did not wrap to note 3's match: '$(ini_value "$NOTES" 3 Note)'"
[ "$(ini_value "$NOTES" 5 Subject)" = "Blue Garage door" ] ||
    fail "F3 did not reach the subject of note 5: '$(ini_value "$NOTES" 5 Subject)'"
[ "$(ini_value "$NOTES" 5 Note)" = "the garage key" ] || fail "note 5's body changed"

# Escape ends the search: Ctrl+1 and Ctrl+3 go through the whole list again, to note 2, and
# Enter in the list goes on to its body.
xdotool key ctrl+f Escape ctrl+1 ctrl+3 Return
sleep 0.2
xdotool type --delay 30 "white "
wait_until holds 2 Note "white flour¶¶sugar" ||
    fail "Escape did not end the search: '$(ini_value "$NOTES" 2 Note)'"

# quillet --find reaches the running copy: the words are searched, Enter goes to the match.
"$QUILLET" --find "sugar flour" >"$E2E_DIR/find.log" 2>&1 ||
    fail "quillet --find failed: $(cat "$E2E_DIR/find.log")"
sleep 0.5
focus_window "$W"
xdotool key Return
sleep 0.2
xdotool type --delay 30 "rye "
wait_until holds 2 Note "white rye flour¶¶sugar" ||
    fail "quillet --find did not find note 2: '$(ini_value "$NOTES" 2 Note)'"
exit_with_keys
[ "$(hive_value "$KEY" Last)" = '"2"' ] || fail "Last is $(hive_value "$KEY" Last), not 2"

# The list stays the list: no note was lost, added or moved by the searches.
[ "$(ini_value "$NOTES" Notes Notes)" = "1;2;3;4;5;" ] || fail "the list is $(ini_value "$NOTES" Notes Notes)"
[ ! -s "$E2E_DIR/quillet.log" ] || fail "quillet said: $(cat "$E2E_DIR/quillet.log")"
echo "PASS"
