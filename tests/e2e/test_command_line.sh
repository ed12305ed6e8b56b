#!/usr/bin/env bash
# The command line: --help and --version answer on standard output and end at once; anything
# but them and the actions (--show, --new-note, --find TEXT) is refused with the usage on
# standard error and status 2. None of these needs a display, and none reads or writes the
# settings, the lock or the autostart entry.
source "$(dirname "$0")/lib.sh" "$1"

unset DISPLAY
OUT="$E2E_DIR/stdout"
ERR="$E2E_DIR/stderr"
GUIDE="$(dirname "$QUILLET")/Help/index.html"

# Runs the program with the arguments after the three expectations: its status, a pattern its
# standard output must match (whole text, extended regex; "" for none at all), and one for its
# standard error. Standard output goes to $TO when that is set.
expect() {
    local status="$1" out="$2" err="$3"
    shift 3
    local got=0
    : >"$OUT"
    "$QUILLET" "$@" >"${TO:-$OUT}" 2>"$ERR" </dev/null || got=$?
    [ "$got" -eq "$status" ] || fail "quillet $* ended with $got, not $status: $(cat "$ERR")"
    [ -z "$out" ] && [ -s "$OUT" ] && fail "quillet $* wrote to standard output: $(cat "$OUT")"
    [ -n "$out" ] && ! grep -qzE "^$out\$" "$OUT" && fail "quillet $* printed: $(cat "$OUT")"
    [ -z "$err" ] && [ -s "$ERR" ] && fail "quillet $* wrote to standard error: $(cat "$ERR")"
    [ -n "$err" ] && ! grep -qzE "^$err\$" "$ERR" && fail "quillet $* complained: $(cat "$ERR")"
    ! find "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" -mindepth 1 | grep -q . ||
        fail "quillet $* left files: $(find "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" -mindepth 1)"
    return 0
}

USAGE="Usage: quillet \[--show \| --new-note \| --find TEXT \| --help \| --version\]
.*  --show          show the window
  --new-note      show the window with a new note, as Ctrl\+Insert does
  --find TEXT     show the window and find TEXT across the notes
  -h, --help      show this help and exit
  -v, --version   show the version and exit
.*User's guide \(F1\): ${GUIDE//./\\.}
"
expect 0 "$USAGE" "" --help
expect 0 "$USAGE" "" -h
expect 0 "Quillet 1\.0
" "" --version
expect 0 "Quillet 1\.0
" "" -v
expect 2 "" "quillet: unknown option \"--bogus\"
$USAGE" --bogus
# Qt's own options are not taken either: the program has none besides its two.
expect 2 "" "quillet: unknown option \"-platform\".*" -platform offscreen
expect 2 "" "quillet: unknown option \"--\".*" --
expect 2 "" "quillet: takes no arguments, not \"notes\.ini\".*" notes.ini
expect 2 "" "quillet: takes no arguments, not \"\".*" ""
expect 2 "" "quillet: --help takes no further arguments, not \"--version\".*" --help --version
# The actions take one argument at most: --find its text, the others none.
expect 2 "" "quillet: --find needs the text to find
$USAGE" --find
expect 2 "" "quillet: --find takes no further arguments, not \"b\".*" --find a b
expect 2 "" "quillet: --find takes no further arguments, not \"b\".*" --find=a b
expect 2 "" "quillet: --show takes no further arguments, not \"--new-note\".*" --show --new-note
expect 2 "" "quillet: --new-note takes no further arguments, not \"x\".*" --new-note x
# An answer that cannot be written is a failure, not a success.
TO=/dev/full expect 1 "" "quillet: cannot write the answer: No space left on device
" --version
echo "PASS"
