#!/usr/bin/env bash
# Notes in any language, typed with xdotool into the real program: into a profile's UTF-8 notes
# file they are stored as UTF-8, line breaks as two pilcrows; into a Windows-1252 file they are
# left out with a word in the status bar, until Options converts the file (a copy kept first),
# after which they go in too. The untouched values keep their bytes throughout.
source "$(dirname "$0")/lib.sh" "$1"
export XDG_DATA_HOME="$E2E_DIR/data"

# The value KEY of SECTION of FILE as UTF-8 (the lib's ini_value reads Windows-1252).
utf8_value() {
    python3 - "$1" "$2" "$3" <<'EOF'
import sys
path, section, key = sys.argv[1], sys.argv[2].lower(), sys.argv[3].lower()
current = None
for line in open(path, "rb").read().decode("utf-8").split("\r\n"):
    s = line.strip()
    if s.startswith("[") and "]" in s:
        current = s[1:s.index("]")].strip().lower()
    elif current == section and "=" in line and line.split("=", 1)[0].strip().lower() == key:
        print(line.split("=", 1)[1]); break
EOF
}

SUBJECT='Привет 日本 😀 café'
BODY='مرحبا שלום'
KEY='Software\Velmarsh\Quillet\Anne'

# A profile that chose UTF-8, with a notes file of ASCII only.
NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 2
prepare_profile Anne "$NOTES"
printf '"NotesEncoding"="UTF-8"\n"SaveDelai"=dword:000001f4\n' >>"$HIVE"
BEFORE2="$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); print(d[d.index(b"[2]"):].hex())' "$NOTES")"

start_desktop
start_quillet
W="$(main_window)"
focus_window "$W"
# The subject has the focus at start: its text is replaced, then the body's end gets a line.
xdotool key ctrl+a
xdotool type --delay 30 "$SUBJECT"
xdotool key Return ctrl+End Return
xdotool type --delay 30 "$BODY"
wait_until grep -q "$BODY" "$NOTES" || fail "the typed text was not saved as UTF-8"
sleep 0.3
[ "$(utf8_value "$NOTES" 1 Subject)" = "$SUBJECT" ] ||
    fail "the subject is $(utf8_value "$NOTES" 1 Subject)"
expected_body="$(python3 -c 'print("".join(chr(97 + (1 + k) % 26) for k in range(20)))')¶¶$BODY"
[ "$(utf8_value "$NOTES" 1 Note)" = "$expected_body" ] ||
    fail "the body is $(utf8_value "$NOTES" 1 Note)"
grep -q $'\xc2\xb6\xc2\xb6' "$NOTES" || fail "the line break is not two UTF-8 pilcrows"
AFTER2="$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); print(d[d.index(b"[2]"):].hex())' "$NOTES")"
[ "$BEFORE2" = "$AFTER2" ] || fail "a note that was not edited changed"
exit_with_keys

# Shown again at the next start as it was typed: the file is UTF-8 now whatever the profile says.
sed -i '/^"NotesEncoding"=/d' "$HIVE"
start_quillet
exit_with_keys
[ "$(utf8_value "$NOTES" 1 Subject)" = "$SUBJECT" ] || fail "a new start changed the subject"

# A Windows-1252 file of an earlier profile: what it cannot hold is left out, with a word.
ANSI="$E2E_DIR/ansi.ini"
printf '[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=Gr\xfc\xdfe\r\nDate=d\r\nNote=K\xf6ln\r\n[2]\r\nSubject=\x80 5\r\nDate=d\r\nNote=x\r\n' >"$ANSI"
ORIGINAL="$(xxd -p "$ANSI" | tr -d '\n')"
prepare_profile Anne "$ANSI"
printf '"SaveDelai"=dword:000001f4\n' >>"$HIVE"
start_quillet
W="$(main_window)"
focus_window "$W"
xdotool key ctrl+a
xdotool type --delay 30 "Привет"
sleep 1
[ "$(xxd -p "$ANSI" | tr -d '\n')" = "$ORIGINAL" ] ||
    fail "characters Windows-1252 cannot hold changed the file"

# Converted in Options > Profiles (Alt+U), the question answered Yes, the message with Enter.
active_is() { [[ "$(xdotool getactivewindow getwindowname)" == $1 ]]; }
xdotool key ctrl+o
wait_until active_is "Options*" || fail "Ctrl+O did not open the options"
xdotool key ctrl+Tab ctrl+Tab alt+u
wait_until active_is "Quillet" || fail "no question before the conversion"
xdotool key Tab space
wait_until grep -q $'Gr\xc3\xbc\xc3\x9f' "$ANSI" || fail "the file was not converted"
sleep 0.3
wait_until active_is "Quillet" || fail "no message after the conversion"
xdotool key Return
wait_until active_is "Options*" || fail "the options did not come back after the conversion"
xdotool key Escape
wait_until active_is "Quillet 1.0*" || fail "the options did not close"
[ "$(hive_value "$KEY" NotesEncoding)" = '"UTF-8"' ] || fail "the profile did not record UTF-8"
# The profile's folder also holds copies of the earlier profile's file, of the same name.
COPIED=""
for copy in "$XDG_DATA_HOME/Quillet/Anne/backups"/notes-*.ini; do
    [ "$(xxd -p "$copy" | tr -d '\n')" = "$ORIGINAL" ] && COPIED=1
done
[ -n "$COPIED" ] || fail "no copy of the Windows-1252 file among the backups"
[ "$(utf8_value "$ANSI" 2 Subject)" = "€ 5" ] || fail "note 2 was not converted whole"

focus_window "$W"
xdotool key ctrl+a
xdotool type --delay 30 "Привет"
wait_until grep -q "Привет" "$ANSI" || fail "Cyrillic was not saved after the conversion"
exit_with_keys
echo "PASS"
