#!/usr/bin/env bash
# X11: a second start and the command-line actions bring the running Quillet forward, whether
# its window is behind another one, hidden to the tray or minimised: the second start still says
# "Program already running!" and ends with 0; --show, --new-note and --find TEXT say nothing and
# end with 0, --new-note with a new note whose subject has the focus. With no Quillet running,
# each action starts one, which does the action once its start-up has run.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 2
prepare_profile Anne "$NOTES"
start_desktop

notes_count() { ini_value "$NOTES" Notes Notes | tr -cd ';' | wc -c; }
# The main window is mapped, not minimised, and has the focus.
state_of() { xprop -id "$1" _NET_WM_STATE; }
forward() {
    local w
    w="$(main_window)" || return 1
    ! state_of "$w" | grep -q _NET_WM_STATE_HIDDEN && [ "$(xdotool getactivewindow)" = "$w" ]
}
main_gone() { ! main_window; }
second_box() {
    { xdotool search --all --onlyvisible --pid "$1" --name '.' 2>/dev/null || true; } | head -1 | grep .
}

# Another program's window, to be behind.
LC_ALL=C xmessage -name other "another program" &
E2E_PIDS+=($!)
wait_until xdotool search --onlyvisible --classname other || fail "no other window"
OTHER="$(xdotool search --onlyvisible --classname other | head -1)"

# Puts the running window into STATE: behind the other window, hidden to the tray, minimised.
put_away() {
    local w
    w="$(main_window)"
    case "$1" in
    behind) focus_window "$OTHER" ;;
    hidden)
        focus_window "$w"
        xdotool key alt+F4
        wait_until main_gone || fail "Alt+F4 did not hide the window"
        ;;
    minimised)
        xdotool windowminimize --sync "$w"
        wait_until bash -c "xprop -id $w _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN" ||
            fail "the window was not minimised"
        focus_window "$OTHER"
        ;;
    esac
    ! forward || fail "$1: the window is still in front"
}

# Runs quillet with the arguments and checks that it said nothing and ended with 0.
run_action() {
    local rc=0
    "$QUILLET" "$@" >"$E2E_DIR/action.out" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || fail "quillet $* ended with $rc: $(cat "$E2E_DIR/action.out")"
    [ ! -s "$E2E_DIR/action.out" ] || fail "quillet $* said: $(cat "$E2E_DIR/action.out")"
}

start_quillet
for state in behind hidden minimised; do
    # A second start: its message, and the running window forward behind it.
    put_away "$state"
    "$QUILLET" >"$E2E_DIR/second.log" 2>&1 &
    SECOND=$!
    wait_until second_box "$SECOND" || fail "$state: the second start showed no message"
    wait_until main_window || fail "$state: the second start did not bring the window back"
    ! state_of "$(main_window)" | grep -q _NET_WM_STATE_HIDDEN ||
        fail "$state: the window stayed minimised"
    focus_window "$(second_box "$SECOND")"
    xdotool key Return
    wait_until bash -c "! kill -0 $SECOND" || fail "$state: the second start did not end after OK"
    wait "$SECOND" || fail "$state: the second start did not end with 0"

    put_away "$state"
    run_action --show
    wait_until forward || fail "$state: --show did not bring the window forward"

    put_away "$state"
    run_action --find "Note 2"
    wait_until forward || fail "$state: --find did not bring the window forward"

    put_away "$state"
    before="$(notes_count)"
    run_action --new-note
    wait_until forward || fail "$state: --new-note did not bring the window forward"
    added() { [ "$(notes_count)" -eq $((before + 1)) ]; }
    wait_until added || fail "$state: --new-note made no note"
    # The keys go to the new note's subject.
    xdotool type --delay 20 "From $state"
done
quillet_running || fail "the running copy ended"
exit_with_keys
for state in behind hidden minimised; do
    grep -q "^Subject=From $state" "$NOTES" || fail "the new note's subject did not get the keys ($state)"
done

# None running: each action starts Quillet, which does it once the profile is open.
for action in --show --new-note "--find=Note 1"; do
    before="$(notes_count)"
    "$QUILLET" "$action" >"$E2E_DIR/quillet.log" 2>&1 &
    QPID=$!
    wait_until forward || fail "quillet $action did not start Quillet with its window in front"
    if [ "$action" = --new-note ]; then
        added() { [ "$(notes_count)" -eq $((before + 1)) ]; }
        wait_until added || fail "quillet --new-note started Quillet without a new note"
        xdotool type --delay 20 "First start"
    else
        sleep 0.5
        [ "$(notes_count)" -eq "$before" ] || fail "quillet $action added a note"
    fi
    exit_with_keys
    [ ! -s "$E2E_DIR/quillet.log" ] || fail "quillet $action said: $(cat "$E2E_DIR/quillet.log")"
done
grep -q "^Subject=First start" "$NOTES" || fail "the first start's new note did not get the keys"
echo "PASS"
