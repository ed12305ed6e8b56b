#!/usr/bin/env bash
# Native Wayland (headless sway, swaybar's tray): a second start and the command-line actions
# bring the running Quillet forward, whether its window is on a workspace out of sight or hidden
# to the tray, and the launcher's activation token they were given reaches the compositor from
# the running copy, which lets its window take the focus (sway set, as a desktop is, to focus a
# window whose activation carries a valid token; without one it does nothing). The second start
# still says "Program already running!"; the actions say nothing and end with 0, --new-note
# with a new note whose subject takes the keys. With no Quillet running, --new-note starts one
# that makes the note once the profile is open. (sway has no minimised windows.)
source "$(dirname "$0")/sway.sh" "$1"
TOKEN_HELPER="${ACTIVATION_TOKEN:-$(dirname "$QUILLET")/tests/activation_token}"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 2
prepare_profile Anne "$NOTES"
start_session
as_user swaymsg focus_on_window_activation focus >/dev/null || fail "sway took no activation policy"

notes_count() { ini_value "$NOTES" Notes Notes | tr -cd ';' | wc -c; }
new_token() { as_user "$TOKEN_HELPER" || fail "no activation token from the compositor"; }
# Every Wayland request of the running copy, to see the token it passes on.
start_traced() {
    hand_over
    "${SESSION_USER[@]}" env WAYLAND_DEBUG=client "$QUILLET" "$@" >"$E2E_DIR/quillet.log" \
        2>"$E2E_DIR/wayland.log" &
    QPID=$!
}
activated_with() { grep -aqF "activate(\"$1\"" "$E2E_DIR/wayland.log"; }
on_focused_workspace() {
    as_user swaymsg -t get_workspaces | python3 -c '
import json, sys
sys.exit(0 if [w["name"] for w in json.load(sys.stdin) if w["focused"]] == ["1"] else 1)'
}
forward() { main_window >/dev/null && main_focused && on_focused_workspace; }

# Puts the window out of sight: another workspace in front, or hidden to the tray.
put_away() {
    case "$1" in
    elsewhere) as_user swaymsg workspace 2 >/dev/null ;;
    hidden)
        as_user swaymsg workspace 1 >/dev/null
        type_keys -M alt -k F4 -m alt
        wait_until main_hidden || fail "Alt+F4 did not hide the window"
        ;;
    esac
    ! forward || fail "$1: the window is still in front"
}

run_action() {
    local token="$1" rc=0
    shift
    as_user env XDG_ACTIVATION_TOKEN="$token" "$QUILLET" "$@" >"$E2E_DIR/action.out" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || fail "quillet $* ended with $rc: $(cat "$E2E_DIR/action.out")"
    [ ! -s "$E2E_DIR/action.out" ] || fail "quillet $* said: $(cat "$E2E_DIR/action.out")"
}

start_traced
wait_until main_window || fail "the main window did not appear"
wait_until main_focused || fail "the new window did not get the focus"
for state in elsewhere hidden; do
    # A second start: its message, and the running window forward behind it.
    put_away "$state"
    token="$(new_token)"
    "${SESSION_USER[@]}" env XDG_ACTIVATION_TOKEN="$token" "$QUILLET" >"$E2E_DIR/second.log" 2>&1 &
    SECOND=$!
    second_box() { QPID=$SECOND windows | grep .; }
    wait_until second_box || fail "$state: the second start showed no message"
    wait_until main_window || fail "$state: the second start did not bring the window back"
    wait_until on_focused_workspace || fail "$state: the window stayed out of sight"
    [ "$state" = hidden ] || activated_with "$token" ||
        fail "$state: the second start's token did not reach the compositor"
    type_keys -k Return
    wait_until bash -c "! kill -0 $SECOND" || fail "$state: the second start did not end after OK"
    wait "$SECOND" || fail "$state: the second start did not end with 0"
    wait_until forward || fail "$state: the window did not get the focus back after the message"

    for action in --show "--find=Note 2" --new-note; do
        put_away "$state"
        before="$(notes_count)"
        token="$(new_token)"
        run_action "$token" "$action"
        wait_until forward || fail "$state: quillet $action did not bring the window forward"
        [ "$state" = hidden ] || activated_with "$token" ||
            fail "$state: the token of quillet $action did not reach the compositor"
    done
    added() { [ "$(notes_count)" -eq $((before + 1)) ]; }
    wait_until added || fail "$state: --new-note made no note"
    type_keys "Wayland $state"
done
grep -aq XDG_ACTIVATION_TOKEN "$E2E_DIR/quillet.log" && fail "the running copy printed a token"
type_keys -M ctrl -k F4 -m ctrl
wait_until quillet_gone || fail "Ctrl+F4 did not end the program"
QPID=""
for state in elsewhere hidden; do
    grep -q "^Subject=Wayland $state" "$NOTES" ||
        fail "the new note's subject did not get the keys ($state)"
done

# None running: --new-note starts Quillet, which makes the note once the profile is open.
before="$(notes_count)"
start_traced --new-note
wait_until main_window || fail "quillet --new-note did not start Quillet"
added() { [ "$(notes_count)" -eq $((before + 1)) ]; }
wait_until added || fail "quillet --new-note started Quillet without a new note"
wait_until main_focused || fail "the started window did not get the focus"
type_keys "First start"
type_keys -M ctrl -k F4 -m ctrl
wait_until quillet_gone || fail "Ctrl+F4 did not end the program"
QPID=""
grep -q "^Subject=First start" "$NOTES" || fail "the first start's new note did not get the keys"
echo "PASS"
