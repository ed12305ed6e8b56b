#!/usr/bin/env bash
# Takes the guide's pictures of notes in any language: the main window over a UTF-8 notes file
# in Russian, Japanese, Arabic and with emoji, the new-profile dialog with its choice of
# Windows-1252, and the Profiles page of the options. Each picture is the window with its frame,
# as the guide shows the others:
#     bench/language_shots.sh build/quillet /tmp/shots && cp /tmp/shots/*.png resources/Help/images/
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: bench/language_shots.sh path/to/quillet output-folder" >&2; exit 2; }
OUT="$(mkdir -p "$2" && readlink -f "$2")"
source tests/e2e/lib.sh "$1"
export E2E_SCREEN=1280x800 XDG_DATA_HOME="$E2E_DIR/data"

NOTES="$E2E_DIR/notes.ini"
python3 - "$NOTES" <<'EOF'
import sys
P = "\u00b6\u00b6"
notes = [
    ("Список покупок", "03.03.2001 14:05:09", P.join(["Хлеб и молоко", "Позвонить в гараж"])),
    ("会議のメモ", "2001年03月05日 09時30分00秒",
     P.join(["東京支社との会議", "・予算の確認", "・来週の予定 📅"])),
    ("قائمة التسوق", "07/03/2001 18:20:00", P.join(["خبز وحليب", "الاتصال بالمرآب"])),
    ("Grüße aus Köln 😀", "08.03.2001", P.join(["Party 🎉 am Samstag", "Kuchen mitbringen 🍰"])),
]
out = ["[Notes]", "Notes=" + "".join(f"{i};" for i in range(1, len(notes) + 1))]
for i, (subject, date, body) in enumerate(notes, 1):
    out += [f"[{i}]", "Subject=" + subject, "Date=" + date, "Note=" + body]
open(sys.argv[1], "wb").write(("\r\n".join(out) + "\r\n").encode("utf-8"))
EOF
prepare_profile Anne "$NOTES"
printf '"NotesEncoding"="UTF-8"\n"Last"="2"\n' >>"$HIVE"

window_named() { xdotool search --all --onlyvisible --pid "$QPID" --name "$1" | head -1 | grep .; }
# The window W with its frame, as NAME.
shot() {
    sleep 0.6
    read -r x y width height <<<"$(frame_of "$1")"
    import -window root -crop "${width}x${height}+${x}+${y}" +repage "$OUT/$2.png"
}

start_desktop
start_quillet
W="$(main_window)"
shot "$W" notes-in-any-language
focus_window "$W"
xdotool key ctrl+o
wait_until window_named '^Options$' || fail "no options dialog"
xdotool key ctrl+Tab ctrl+Tab
shot "$(window_named '^Options$')" options-profiles
xdotool key Escape
sleep 0.3
exit_with_keys

# The new-profile dialog, on a start that asks for the profile.
sed -i '/^"SingleUser"=/d' "$HIVE"
start_quillet
wait_until window_named '^Select profile$' || fail "no profile dialog"
click_at "$(window_named '^Select profile$')" 97 25
wait_until window_named '^Create new profile$' || fail "no new-profile dialog"
ADD="$(window_named '^Create new profile$')"
focus_window "$ADD"
xdotool type --delay 20 "Anne"
shot "$ADD" new-profile
echo "pictures in $OUT: $(cd "$OUT" && ls | tr '\n' ' ')"
