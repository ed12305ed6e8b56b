#!/usr/bin/env bash
# Two machines keep one notes file in step through Syncthing: two engines on the loopback, each
# with its own folder, and a Quillet under its own X display on each side, typed into with
# xdotool. Connected, each side edits a note of its own and adds one; apart, both edit one note
# and one side removes another; together again, Syncthing keeps one side's file and the other's
# as a conflict copy. After it settles both files hold every edit (the note edited on both sides
# twice), both windows list every note, and no conflict copy is left in the synced folders.
# Nothing leaves the loopback (tests/e2e/syncthing.sh).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/syncthing.sh"
command -v syncthing >/dev/null || fail "syncthing is not installed"

st_pair "$E2E_DIR/st"
declare -A NOTES=([a]="$E2E_DIR/st/a/sync/notes.ini" [b]="$E2E_DIR/st/b/sync/notes.ini")
write_notes "${NOTES[a]}" 5
st_start a
st_start b
st_wait_connected
E2E_TIMEOUT=30 wait_until test -f "${NOTES[b]}" || fail "the notes file never reached b"
st_wait_idle a
st_wait_idle b

declare -A DISPLAYS BUSES PIDS
A11Y_GROUPS=()
two_sides_cleanup() {
    for group in "${A11Y_GROUPS[@]}"; do kill -- "-$group" 2>/dev/null || true; done
    e2e_cleanup
}
trap two_sides_cleanup EXIT

# One machine: its own settings, data and runtime folders, display, session and accessibility
# bus, and Quillet on its side's copy of the synced folder.
start_side() {
    local side="$1"
    local home="$E2E_DIR/$side"
    mkdir -p "$home/config" "$home/run" "$home/data"
    chmod 700 "$home/run"
    HIVE="$home/config/Quillet/registry.reg" prepare_profile Anne "${NOTES[$side]}"
    # A short save delay, and removals without the question.
    printf '"SaveDelai"=dword:0000012c\n"DontPromptRemoval"=dword:00000001\n' \
        >>"$home/config/Quillet/registry.reg"
    rm -f "$E2E_DIR/display"
    start_desktop
    DISPLAYS[$side]="$DISPLAY"
    local out
    out="$(dbus-daemon --session --fork --address="unix:path=$home/bus" --print-address=1 \
        --print-pid=1)" || fail "no session bus for $side"
    BUSES[$side]="$(sed -n 1p <<<"$out")"
    E2E_PIDS+=("$(sed -n 2p <<<"$out")")
    DBUS_SESSION_BUS_ADDRESS="${BUSES[$side]}" setsid /usr/libexec/at-spi-bus-launcher \
        --launch-immediately >/dev/null 2>&1 &
    A11Y_GROUPS+=($!)
    E2E_TIMEOUT=10 wait_until env DBUS_SESSION_BUS_ADDRESS="${BUSES[$side]}" \
        busctl --user status org.a11y.Bus || fail "no accessibility bus for $side"
    XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" \
        DBUS_SESSION_BUS_ADDRESS="${BUSES[$side]}" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        "$QUILLET" >"$home/quillet.log" 2>&1 &
    PIDS[$side]=$!
    E2E_PIDS+=($!)
    wait_until window_of "$side" || fail "no main window on $side"
    sleep 0.5
}

on() { # on SIDE COMMAND...: the command on that side's display
    local side="$1"
    shift
    DISPLAY="${DISPLAYS[$side]}" "$@"
}
window_of() {
    { on "$1" xdotool search --all --onlyvisible --pid "${PIDS[$1]}" --name '^Quillet 1\.0' \
        2>/dev/null || true; } | head -1 | grep .
}
keys() { # keys SIDE KEY...: into that side's main window
    local side="$1" w
    shift
    w="$(window_of "$side")" || fail "no main window on $side"
    on "$side" xdotool windowactivate --sync "$w" >/dev/null 2>&1 ||
        on "$side" xdotool windowfocus --sync "$w"
    on "$side" xdotool key --delay 60 "$@"
    sleep 0.2
}
# Goes to the note in slot N (from 0) and types TEXT at the end of its body.
type_into_note() {
    local side="$1" slot="$2" text="$3" w
    keys "$side" ctrl+1
    for _ in $(seq "$slot"); do keys "$side" ctrl+3; done
    w="$(window_of "$side")"
    on "$side" xdotool mousemove --window "$w" 450 250 click 1
    sleep 0.2
    on "$side" xdotool key ctrl+End
    on "$side" xdotool type --delay 20 "$text"
    E2E_TIMEOUT=10 wait_until grep -q "$text" "${NOTES[$side]}" ||
        fail "$side: \"$text\" was not saved"
}
add_note() {
    local side="$1" subject="$2"
    keys "$side" ctrl+Insert
    on "$side" xdotool type --delay 20 "$subject"
    E2E_TIMEOUT=10 wait_until grep -q "Subject=$subject" "${NOTES[$side]}" ||
        fail "$side: the note \"$subject\" was not added"
}
# Waits until a text has come across to the other side's file.
arrives() {
    E2E_TIMEOUT=30 wait_until grep -q "$2" "${NOTES[$1]}" || fail "\"$2\" never reached $1"
}
# Answers every message box of the side (captioned "Quillet") with Enter; prints what they said.
answer_boxes() {
    local side="$1" box
    while box="$({ on "$side" xdotool search --all --onlyvisible --pid "${PIDS[$side]}" \
        --name '^Quillet$' 2>/dev/null || true; } | head -1 | grep .)"; do
        on "$side" xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
        on "$side" xdotool key Return
        sleep 0.5
    done
}
# The subjects in the side's notes list, as a screen reader reads them.
rows_of() {
    DBUS_SESSION_BUS_ADDRESS="${BUSES[$1]}" /usr/bin/python3 - <<'EOF'
import sys
import pyatspi
for app in pyatspi.Registry.getDesktop(0):
    if app is None or app.name != "Quillet":
        continue
    for i in range(app.childCount):
        stack = [app.getChildAtIndex(i)]
        if not stack[0].name.startswith("Quillet 1.0"):
            continue
        while stack:
            node = stack.pop()
            if node.getRole() == pyatspi.ROLE_TABLE:
                table = node.queryTable()
                for row in range(table.nRows):
                    print(table.getAccessibleAt(row, 0).name)
                sys.exit(0)
            stack.extend(node.getChildAtIndex(k) for k in range(node.childCount))
sys.exit("no notes list")
EOF
}

start_side a
start_side b

# Connected: each side's edit and addition reach the other.
type_into_note a 0 " a edits 1"
arrives b "a edits 1"
type_into_note b 1 " b edits 2"
arrives a "b edits 2"
add_note a "Added on a"
arrives b "Added on a"
add_note b "Added on b"
arrives a "Added on b"
st_wait_idle a
st_wait_idle b

# Apart: both edit note 3, and b removes note 4.
st_pause a
st_pause b
# Apart only once neither engine holds the connection any more.
apart() { ! st_connected; }
E2E_TIMEOUT=30 wait_until apart || fail "the engines never parted"
type_into_note a 2 " a edits 3"
type_into_note b 2 " b edits 3"
keys b ctrl+1 ctrl+3 ctrl+3 ctrl+3
keys b ctrl+Delete
E2E_TIMEOUT=10 wait_until sh -c "! grep -q '^\[4\]' '${NOTES[b]}'" || fail "b did not remove note 4"
st_resume a
st_resume b

# Together again: both sides come to one file with everything in it.
settled() {
    local side
    for side in a b; do
        ls "$E2E_DIR/st/$side/sync" | grep -q 'sync-conflict' && return 1
        for text in "a edits 1" "b edits 2" "a edits 3" "b edits 3" "Subject=Added on a" \
            "Subject=Added on b" "(other version)"; do
            grep -q "$text" "${NOTES[$side]}" || return 1
        done
        grep -q '^\[4\]' "${NOTES[$side]}" && return 1
    done
    cmp -s "${NOTES[a]}" "${NOTES[b]}"
}
E2E_TIMEOUT=90 wait_until settled || {
    for side in a b; do echo "--- $side: $(ls -a "$E2E_DIR/st/$side/sync")" >&2; tr -d '\r' <"${NOTES[$side]}" >&2; done
    fail "the two sides never came to one file with every edit"
}
st_wait_idle a 60
st_wait_idle b 60
# A conflict copy that one engine still carries across can make a side write once more after
# the first look: they must come to one file again, not merely have been there once.
E2E_TIMEOUT=30 wait_until settled || fail "the two sides parted again after they settled"
[ "$(grep -c 'Note=.*edits 3' "${NOTES[a]}")" -eq 2 ] || fail "note 3 is not there twice"
# The copy left the synced folder for a data folder (on one side at least: the other may have
# seen it go first).
ls "$E2E_DIR"/{a,b}/data/Quillet/Anne/conflicts/ 2>/dev/null | grep -q 'sync-conflict' ||
    fail "the conflict copy went nowhere"

# Both windows list every note. SYNC_SHOTS=DIR keeps what each side shows first.
if [ -n "${SYNC_SHOTS:-}" ]; then
    for side in a b; do on "$side" import -window root "$SYNC_SHOTS/$side.png"; done
fi
answer_boxes a
answer_boxes b
expected="$(python3 - "${NOTES[a]}" <<'EOF'
import sys
lines = open(sys.argv[1], "rb").read().decode("cp1252").splitlines()
ids = next(l for l in lines if l.startswith("Notes=")).split("=", 1)[1].rstrip(";").split(";")
subjects, current = {}, None
for l in lines:
    if l.startswith("["):
        current = l[1:l.index("]")]
    elif l.startswith("Subject=") and current not in subjects:
        subjects[current] = l.split("=", 1)[1]
print("\n".join(subjects.get(i, "") for i in ids))
EOF
)"
[ "$(wc -l <<<"$expected")" -eq 7 ] || fail "the file lists $(wc -l <<<"$expected") notes, not 7"
for side in a b; do
    E2E_TIMEOUT=10 wait_until test "$(rows_of "$side")" = "$expected" ||
        fail "$side lists: $(rows_of "$side" | tr '\n' '|'), the file: $(tr '\n' '|' <<<"$expected")"
done
st_stop a
st_stop b
echo "PASS"
