#!/usr/bin/env bash
# Two users share one notes file in a group folder, each with a Quillet of their own (each its
# own lock and data folder): alice's notes file alice:share 0664, bob a member of share. Each
# one's edits, additions and removals reach the other's session, a note edited by both is kept
# twice, and the file stays alice:share 0664 whoever writes. Real accounts, made with useradd,
# which only root may: skipped (status 77) otherwise.
# Usage: two_users.sh path/to/merge_loop
set -euo pipefail
LOOP="$(readlink -f "${1:?usage: two_users.sh path/to/merge_loop}")"
if [ "$(id -u)" -ne 0 ]; then
    echo "makes two users with useradd, which only root may: run as root to try two users"
    exit 77
fi
GROUP=quillet-t19-share
ALICE=quillet-t19-alice
BOB=quillet-t19-bob
WORK="$(mktemp -d /tmp/quillet-users.XXXXXX)"
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    userdel -f "$ALICE" 2>/dev/null || true
    userdel -f "$BOB" 2>/dev/null || true
    groupdel "$GROUP" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

groupadd -f "$GROUP"
for user in "$ALICE" "$BOB"; do
    useradd -M -U -s /usr/sbin/nologin -G "$GROUP" "$user" 2>/dev/null || [ $? -eq 9 ]
done
chmod 0755 "$WORK"
cp "$LOOP" "$WORK/merge_loop"
chmod 0755 "$WORK/merge_loop"
mkdir "$WORK/share"
chown "$ALICE:$GROUP" "$WORK/share"
chmod 0775 "$WORK/share"
NOTES="$WORK/share/notes.ini"
"$WORK/merge_loop" init "$NOTES" "$WORK/unused"
chown "$ALICE:$GROUP" "$NOTES"
chmod 0664 "$NOTES"
for user in "$ALICE" "$BOB"; do
    mkdir -m 0700 "$WORK/data-$user"
    chown "$user:$user" "$WORK/data-$user"
done

# Each user's session, driven through two pipes: A and B hold the descriptors to write to and
# read from it.
declare -A TO FROM
start_session() { # start_session SIDE USER
    mkfifo "$WORK/$1.in" "$WORK/$1.out"
    setpriv --reuid="$2" --regid="$2" --init-groups env -i "$WORK/merge_loop" serve "$NOTES" \
        "$WORK/data-$2" <"$WORK/$1.in" >"$WORK/$1.out" &
    PIDS+=($!)
    local to from
    exec {to}>"$WORK/$1.in" {from}<"$WORK/$1.out"
    TO[$1]=$to
    FROM[$1]=$from
}
start_session A "$ALICE"
start_session B "$BOB"
# say SIDE COMMAND: sends one command to that user's session and prints its answer.
say() {
    echo "$2" >&"${TO[$1]}"
    local answer
    read -r -t 10 answer <&"${FROM[$1]}" || fail "no answer to \"$2\""
    echo "$answer"
}
expect() { # expect SIDE COMMAND PATTERN
    local answer
    answer="$(say "$1" "$2")"
    [[ "$answer" == $3 ]] || fail "$1 $2: $answer"
}
value() { # value SECTION KEY: as the notes file holds it
    awk -v s="[$1]" -v k="$2=" '$0 == s"\r" { inside = 1; next } /^\[/ { inside = 0 }
        inside && index($0, k) == 1 { sub("\r$", ""); print substr($0, length(k) + 1); exit }' "$NOTES"
}
owner() { stat -c '%U:%G %a' "$NOTES"; }

# alice types into note 1 while bob saves note 2 and adds a note.
expect A "show 1" "ok*"
expect A "body alice's edit" "ok*"
expect B "show 2" "ok*"
expect B "body bob's edit" "ok*"
expect B "save" "ok | notes 50"
expect B "add" "[0-9]* | notes 51"
[ "$(owner)" = "$ALICE:$GROUP 664" ] || fail "bob's save left the file $(owner)"
# alice's save merges bob's changes with her edit.
expect A "save" "ok | notes 51"
[ "$(value 1 Note)" = "alice's edit" ] || fail "note 1 is $(value 1 Note)"
[ "$(value 2 Note)" = "bob's edit" ] || fail "note 2 is $(value 2 Note)"
[ "$(owner)" = "$ALICE:$GROUP 664" ] || fail "alice's save left the file $(owner)"
# bob's session sees alice's edit; both edit note 3, and the second save keeps both.
expect B "look" "ok | notes 51"
expect A "show 3" "ok*"
expect B "show 3" "ok*"
expect A "body alice's 3" "ok*"
expect B "body bob's 3" "ok*"
expect A "save" "ok*"
expect B "save" "ok | twice: s3 t0 / s3 t0 (other version) | notes 52"
[ "$(value 3 Note)" = "bob's 3" ] || fail "note 3 is $(value 3 Note)"
grep -q "^Note=alice's 3" "$NOTES" || fail "alice's version of note 3 is gone"
# bob removes a note; alice's next look drops it from her list too.
expect B "show 4" "ok*"
expect B "remove" "ok | notes 51"
expect A "look" "ok | notes 51"
[ "$(owner)" = "$ALICE:$GROUP 664" ] || fail "the file is $(owner)"
echo "two users on one notes file: every change reached the other, the file stayed $(owner)"
