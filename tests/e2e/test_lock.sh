#!/usr/bin/env bash
# The single-instance lock fails closed: fifty copies started at once leave exactly one running;
# a copy started right after kill -9 of the running one runs; the lock is one file beside the
# hive whatever the environment, so that a copy with a runtime folder and one without (cron, su)
# never run together, nor do copies that start while the settings folder is exchanged for a
# link again and again; a lock that could be steered (a link, a settings folder others may write
# or another user owns) stops the start with a message and exit code 1, the hive untouched. A
# start removes the leftovers of killed saves, and nothing else.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 2
prepare_profile Anne "$NOTES"
start_desktop

# The visible windows of a process, failing when it has none; a window that closes during the
# search makes xdotool fail (BadWindow), which is taken as no window.
windows_of() { { xdotool search --all --onlyvisible --pid "$1" --name '.' 2>/dev/null || true; } | grep .; }
main_windows_of() {
    { xdotool search --all --onlyvisible --pid "$1" --name '^Quillet 1\.0' 2>/dev/null || true; } |
        grep .
}
gone() { ! kill -0 "$1" 2>/dev/null; }

# The hive's bytes and what the settings and runtime folders hold.
snapshot() {
    cat "$HIVE"
    ls -la --time-style=full-iso "$(dirname "$HIVE")" "${XDG_RUNTIME_DIR:-$HIVE}" 2>&1 || true
}

# Starts a copy that must refuse to run: it shows one message and no main window, and ends with
# 1 once the message is answered; the hive and the folders stay as they were.
expect_refusal() {
    local what="$1" before pid box
    before="$(snapshot)"
    "$QUILLET" >"$E2E_DIR/refused.log" 2>&1 &
    pid=$!
    E2E_TIMEOUT=30 wait_until windows_of "$pid" || fail "$what: no message"
    sleep 0.5
    [ -z "$(main_windows_of "$pid")" ] || fail "$what: the program ran"
    box="$(windows_of "$pid" | head -1)" || fail "$what: the message went away"
    focus_window "$box"
    xdotool key Return
    wait_until gone "$pid" || fail "$what: the program did not end after OK"
    local rc=0
    wait "$pid" || rc=$?
    [ "$rc" -eq 1 ] || fail "$what: exit code $rc"
    [ "$before" = "$(snapshot)" ] ||
        fail "$what: a file was touched"
}

# Leftovers of killed saves beside the hive and the notes, and names that only look like them.
CONFIG_DIR="$(dirname "$HIVE")"
printf 'old' >"$CONFIG_DIR/.registry.reg.quillet-tmp-Ab3xY9"
printf 'old' >"$E2E_DIR/.notes.ini.quillet-tmp-q0W2e4"
for decoy in .registry.reg.Ab3xY9 .notes.ini.q0W2e4 .registry.reg.quillet-tmp-Ab3xY99 \
    registry.reg.quillet-tmp-Ab3xY9 .notes.ini.quillet-tmp-q0W2e4.bak .notes.ini.backup; do
    printf 'keep' >"$E2E_DIR/$decoy"
    printf 'keep' >"$CONFIG_DIR/$decoy"
done
printf 'target' >"$E2E_DIR/link-target"
ln -s "$E2E_DIR/link-target" "$CONFIG_DIR/.registry.reg.quillet-tmp-LnK123"

# Fifty at once: one runs, every other one says so and waits for its OK.
PIDS=()
for _ in $(seq 50); do
    "$QUILLET" >/dev/null 2>&1 &
    PIDS+=($!)
done
E2E_PIDS+=("${PIDS[@]}")
declare -A SHOWN=()
all_answered() {
    for pid in "${PIDS[@]}"; do
        [ -n "${SHOWN[$pid]:-}" ] || { [ -n "$(windows_of "$pid")" ] && SHOWN[$pid]=1; } || true
    done
    [ "${#SHOWN[@]}" -eq 50 ]
}
SECONDS_BEFORE=$SECONDS
E2E_TIMEOUT=120 wait_until all_answered || fail "not every copy showed a window"
echo "fifty copies answered in $((SECONDS - SECONDS_BEFORE)) s"
sleep 1
RUNNING=""
for pid in "${PIDS[@]}"; do
    if [ -n "$(main_windows_of "$pid")" ]; then
        [ -z "$RUNNING" ] || fail "two copies run: $RUNNING and $pid"
        RUNNING="$pid"
    fi
done
[ -n "$RUNNING" ] || fail "no copy runs"
for pid in "${PIDS[@]}"; do [ "$pid" = "$RUNNING" ] || kill "$pid"; done
# Their windows must be gone before the next searches, or those may trip on a closing one.
for pid in "${PIDS[@]}"; do [ "$pid" = "$RUNNING" ] || wait_until gone "$pid" || fail "$pid stays"; done

[ ! -e "$CONFIG_DIR/.registry.reg.quillet-tmp-Ab3xY9" ] || fail "the hive's leftover is still there"
[ ! -e "$E2E_DIR/.notes.ini.quillet-tmp-q0W2e4" ] || fail "the notes file's leftover is still there"
for decoy in .registry.reg.Ab3xY9 .notes.ini.q0W2e4 .registry.reg.quillet-tmp-Ab3xY99 \
    registry.reg.quillet-tmp-Ab3xY9 .notes.ini.quillet-tmp-q0W2e4.bak .notes.ini.backup; do
    [ "$(cat "$E2E_DIR/$decoy")$(cat "$CONFIG_DIR/$decoy")" = keepkeep ] || fail "$decoy was touched"
done
[ -L "$CONFIG_DIR/.registry.reg.quillet-tmp-LnK123" ] && [ "$(cat "$E2E_DIR/link-target")" = target ] ||
    fail "a link that looks like a leftover was touched"

# kill -9 of the running copy: the kernel drops the lock, and the next start runs.
kill -9 "$RUNNING"
wait_until gone "$RUNNING" || fail "kill -9 did not end the program"
start_quillet
quillet_running || fail "no start after kill -9"
exit_with_keys

# A second copy that must not run: it shows a window (its message) and no main window. The
# arguments go before the program, to env.
expect_kept_out() {
    local what="$1" pid
    shift
    env "$@" "$QUILLET" >"$E2E_DIR/second.log" 2>&1 &
    pid=$!
    E2E_TIMEOUT=30 wait_until windows_of "$pid" || fail "$what: the second copy showed nothing"
    sleep 0.3
    [ -z "$(main_windows_of "$pid")" ] || fail "$what: a second copy runs"
    kill "$pid"
    wait_until gone "$pid" || fail "$what: the second copy stays"
}

# A copy with the runtime folder set and one without it (a cron job, su), in both orders, and
# one after the runtime folder's mode changed: the one lock beside the hive keeps the second
# out. Without a runtime folder Qt makes one of its own in the temporary folder: it goes in the
# test's.
export TMPDIR="$E2E_DIR/tmp"
mkdir -p "$TMPDIR"
RUNTIME="$XDG_RUNTIME_DIR"
start_quillet
[ -f "$CONFIG_DIR/Quillet.lock" ] || fail "no lock in the settings folder"
expect_kept_out "runtime folder set, then unset" -u XDG_RUNTIME_DIR
chmod 0755 "$RUNTIME"
expect_kept_out "the runtime folder's mode changed while the first runs"
chmod 0700 "$RUNTIME"
exit_with_keys
unset XDG_RUNTIME_DIR
start_quillet
expect_kept_out "runtime folder unset, then set" XDG_RUNTIME_DIR="$RUNTIME"

# The settings folder exchanged for a link to another private folder, again and again, while
# forty copies start: none of them runs beside the first (each finds the lock held, or refuses
# a folder that is a link). The exchanges end with the folder back in its place.
mkdir -m 0700 "$E2E_DIR/other"
ln -s "$E2E_DIR/other" "$E2E_DIR/config/swap"
: >"$E2E_DIR/exchanging"
/usr/bin/python3 -c '
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
folder, link, flag = (os.fsencode(a) for a in sys.argv[1:])
swapped = False
while os.path.exists(flag) or swapped:
    if libc.renameat2(-100, folder, -100, link, 2) == 0:  # AT_FDCWD, RENAME_EXCHANGE
        swapped = not swapped
' "$CONFIG_DIR" "$E2E_DIR/config/swap" "$E2E_DIR/exchanging" &
EXCHANGER=$!
E2E_PIDS+=("$EXCHANGER")
RACERS=()
for _ in $(seq 40); do
    "$QUILLET" >/dev/null 2>&1 &
    RACERS+=($!)
    sleep 0.05
done
E2E_PIDS+=("${RACERS[@]}")
shown_or_gone() { [ -n "$(windows_of "$1")" ] || gone "$1"; }
for pid in "${RACERS[@]}"; do
    E2E_TIMEOUT=60 wait_until shown_or_gone "$pid" || fail "copy $pid neither showed a window nor ended"
done
rm "$E2E_DIR/exchanging"
wait "$EXCHANGER"
[ -d "$CONFIG_DIR" ] && [ ! -L "$CONFIG_DIR" ] || fail "the settings folder is not back in its place"
sleep 0.5
for pid in "${RACERS[@]}"; do
    [ -z "$(main_windows_of "$pid")" ] || fail "copy $pid runs beside the first"
    kill "$pid" 2>/dev/null || true
done
for pid in "${RACERS[@]}"; do wait_until gone "$pid" || fail "copy $pid stays"; done
[ ! -e "$E2E_DIR/other/Quillet.lock" ] || fail "a copy took a lock in the linked folder"
quillet_running || fail "the first copy ended"
exit_with_keys
rm "$E2E_DIR/config/swap"

# A settings folder that others may write, or that another user owns, cannot hold the lock.
chmod 0777 "$CONFIG_DIR"
expect_refusal "a settings folder of mode 0777"
chmod 0700 "$CONFIG_DIR"
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$CONFIG_DIR"
    expect_refusal "a settings folder of another user"
    chown 0:0 "$CONFIG_DIR"
fi

# A link in the lock file's place.
rm "$CONFIG_DIR/Quillet.lock"
ln -s "$E2E_DIR/lock-target" "$CONFIG_DIR/Quillet.lock"
expect_refusal "a lock file that is a link"
[ ! -e "$E2E_DIR/lock-target" ] || fail "the lock followed a link"
echo "PASS"
