#!/usr/bin/env bash
# deps.sh as a normal user: without a usable sudo (none at all, or one that needs a password
# with no terminal to ask on) it names the missing packages and the command to run as root in
# one line and fails; with a sudo that works it installs through it; with nothing missing it
# does nothing. Run as nobody when the suite runs as root.
source "$(dirname "$0")/lib.sh" "$1"

MISSING=quillet-test-no-such-package
chmod 755 "$E2E_DIR"
WORK="$E2E_DIR/deps"
mkdir -p "$WORK/nosudo" "$WORK/refusing" "$WORK/working"
# A copy that nobody can read wherever the tree itself lies (a clone in /root, say).
DEPS="$WORK/deps.sh"
cp "$(dirname "$0")/../../deps.sh" "$DEPS"
# Tools deps.sh needs, without sudo among them.
for tool in dpkg-query grep id; do
    ln -s "$(command -v "$tool")" "$WORK/nosudo/$tool"
    ln -s "$(command -v "$tool")" "$WORK/refusing/$tool"
    ln -s "$(command -v "$tool")" "$WORK/working/$tool"
done
# Stand-ins for sudo: both record their arguments; one refuses to run without a password, the
# other runs nothing and says yes.
printf '#!/bin/sh\necho "$*" >>"%s/sudo.log"\nexit 1\n' "$WORK" >"$WORK/refusing/sudo"
printf '#!/bin/sh\necho "$*" >>"%s/sudo.log"\nexit 0\n' "$WORK" >"$WORK/working/sudo"
chmod 755 "$WORK/refusing/sudo" "$WORK/working/sudo"
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$WORK"

as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
    else
        "$@"
    fi
}

# Runs install_missing with PATH=$WORK/BIN on the packages given, standard input not a terminal;
# checks its status, its standard error (whole, extended regex) and what sudo was asked.
expect() {
    local bin="$1" status="$2" err="$3" asked="$4"
    shift 4
    rm -f "$WORK/sudo.log" "$WORK/err"
    local got=0
    as_user env -i PATH="$WORK/$bin" /bin/bash -c 'source "$0"; install_missing "$@"' \
        "$DEPS" "$@" </dev/null >/dev/null 2>"$WORK/err" || got=$?
    [ "$got" -eq "$status" ] || fail "$bin: install_missing $* ended with $got: $(cat "$WORK/err")"
    if [ -z "$err" ]; then
        [ ! -s "$WORK/err" ] || fail "$bin: install_missing $* said: $(cat "$WORK/err")"
    else
        grep -qzE "^$err\$" "$WORK/err" || fail "$bin: install_missing $* said: $(cat "$WORK/err")"
    fi
    [ "$(cat "$WORK/sudo.log" 2>/dev/null)" = "$asked" ] ||
        fail "$bin: sudo was asked: $(cat "$WORK/sudo.log" 2>/dev/null)"
}

LINE="Missing Debian packages: $MISSING; as root, run: apt-get install --no-install-recommends $MISSING
"
expect nosudo 1 "$LINE" "" bash "$MISSING"
expect refusing 1 "$LINE" "-n true" bash "$MISSING"
expect working 0 "" "-n true
apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $MISSING" bash "$MISSING"
expect nosudo 0 "" "" bash
echo "PASS"
