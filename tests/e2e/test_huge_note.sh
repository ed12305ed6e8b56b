#!/usr/bin/env bash
# A notes file written by another program with a body of a million characters on one line and a
# long subject: the window comes, SIGTERM (a log-off) is answered at once, and the file keeps
# every byte, the huge note shown but never written back.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
python3 - "$NOTES" <<'PY'
import sys
body = "".join(chr(97 + k % 26) for k in range(1_000_000))
text = ("[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=" + "s" * 100_000 + "\r\nDate=01/02/25 10:00:00\r\n"
        "Note=" + body + "\r\n[2]\r\nSubject=Two\r\nDate=01/02/25 10:00:00\r\nNote=Body 2\r\n")
open(sys.argv[1], "wb").write(text.encode("cp1252"))
PY
cp "$NOTES" "$E2E_DIR/before.ini"
prepare_profile Anne "$NOTES"
start_desktop
start_quillet
W="$(main_window)"

# The window answers: a move to the other note and back, and typing into the huge one.
focus_window "$W"
xdotool key ctrl+3 ctrl+1
click_at "$W" 450 250
xdotool type --delay 20 "typed"
# A log-off's signal is answered at once (the exit save ran: Last is written). Laying out the
# whole body took 46 s here, so a deadline of two to three seconds (wait_until counts whole
# seconds) tells the two apart with room for a slow machine.
kill -TERM "$QPID"
E2E_TIMEOUT=3 wait_until quillet_gone || fail "SIGTERM was not answered within three seconds"
QPID=""
[ "$(hive_value 'Software\Velmarsh\Quillet\Anne' Last)" = '"1"' ] ||
    fail "the exit save did not run: Last is $(hive_value 'Software\Velmarsh\Quillet\Anne' Last)"
cmp -s "$NOTES" "$E2E_DIR/before.ini" || fail "the notes file changed"
echo "PASS"
