#!/usr/bin/env bash
# What the user waits for in a build of Quillet at a full notes file (249 notes of 1000
# characters, so that one can still be added): the keys of each operation typed through XTEST
# into the real program under Xvfb with openbox and trayer, from one process (bench/xprobe.c),
# which watches the screen's damage. Wall time: from the key to the last drawing it caused on
# the screen. CPU time: the program's own, from the key until the screen is still again.
# Medians over COUNT operations of each kind, in ROUNDS rounds that alternate between the two
# builds when a second one is given:
#     bench/operations.sh build/quillet ../before/build/quillet
# The operations: the next note (Ctrl+3, the list focused), an edit of the body and its save
# (the save delay set to 1 ms), adding a note and removing it (without the prompt), and the
# options dialog opened and closed with Escape, the first time and then again.
# Usage: bench/operations.sh [-c COUNT] [-r ROUNDS] QUILLET [OTHER_QUILLET]
set -euo pipefail
COUNT=60 ROUNDS=3
while getopts "c:r:" opt; do
    case "$opt" in
    c) COUNT="$OPTARG" ;;
    r) ROUNDS="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] && [ $# -le 2 ] ||
    { echo "usage: bench/operations.sh [-c COUNT] [-r ROUNDS] QUILLET [OTHER_QUILLET]" >&2; exit 2; }
PROGRAMS=()
for program in "$@"; do
    [ -x "$program" ] || { echo "$program is not a program: build it first" >&2; exit 1; }
    PROGRAMS+=("$(readlink -f "$program")")
done
cd "$(dirname "$0")/.."
source tests/e2e/lib.sh "${PROGRAMS[0]}"
WORK="$E2E_DIR/bench"
mkdir -p "$WORK"
source bench/lib.sh
build_xprobe "$WORK"
NOTES="$E2E_DIR/notes.ini"
start_desktop

# Types COUNT KEYS... into program N through xprobe and appends "NAME wall cpu" to
# $WORK/opsN.txt for each of KEYS, named in NAMES ("name|name|..." in the order of KEYS; an
# empty name leaves that key's figures out).
drive() {
    local n="$1" names="$2" count="$3"; shift 3
    "$WORK/xprobe" drive "$QPID" "$count" "$@" >"$WORK/drive.txt" ||
        fail "$names: the program did not answer"
    awk -v names="$names" 'BEGIN { split(names, name, "|") }
        name[NR] != "" { print name[NR], $3, $4 }' "$WORK/drive.txt" >>"$WORK/ops$n.txt"
}

# One round of every operation on program N.
round() {
    local n="$1" w
    write_notes "$NOTES" 249 1000
    prepare_profile Anne "$NOTES"
    printf '"SaveDelai"=dword:00000001\n"DontPromptRemoval"=dword:00000001\n' >>"$HIVE"
    QUILLET="${PROGRAMS[$n]}"
    start_quillet
    w="$(main_window)"
    focus_window "$w"
    sleep 0.5
    drive "$n" "options, first" 1 ctrl+o
    drive "$n" "" 1 Escape
    drive "$n" "options, again|" $((COUNT / 3)) ctrl+o Escape
    click_at "$w" 100 60
    drive "$n" "next note" "$COUNT" ctrl+3
    # The body at its end: each key is an edit, saved a millisecond later.
    click_at "$w" 450 250
    xdotool key ctrl+End
    drive "$n" "edit and save|edit and save" "$COUNT" BackSpace x
    drive "$n" "add note|remove note" "$COUNT" ctrl+Insert ctrl+Delete
    exit_with_keys
}

for _ in $(seq "$ROUNDS"); do
    for n in "${!PROGRAMS[@]}"; do
        round "$n"
    done
done

# The median of the per-round medians of OPERATION, column 2 (wall) or 3 (CPU), for program N.
median() {
    awk -v op="$2" -v col="$3" '{ v = $NF; if (col == 2) v = $(NF - 1); name = $0;
            sub(/ [^ ]+ [^ ]+$/, "", name); if (name == op) print v }' "$WORK/ops$1.txt" |
        sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
echo "$ROUNDS rounds of $COUNT operations each (options: $((COUNT / 3)) and the first), medians"
printf '%-16s' "operation"
for n in "${!PROGRAMS[@]}"; do printf '   quillet %d wall / CPU ms' $((n + 1)); done
[ ${#PROGRAMS[@]} -eq 2 ] && printf '   CPU 1/2'
echo
for op in "next note" "edit and save" "add note" "remove note" "options, first" "options, again"; do
    printf '%-16s' "$op"
    for n in "${!PROGRAMS[@]}"; do
        printf '   %10.2f / %-12.2f' "$(median "$n" "$op" 2)" "$(median "$n" "$op" 3)"
    done
    if [ ${#PROGRAMS[@]} -eq 2 ]; then
        awk -v a="$(median 0 "$op" 3)" -v b="$(median 1 "$op" 3)" 'BEGIN { printf "   %.2f", a / b }'
    fi
    echo
done
for n in "${!PROGRAMS[@]}"; do echo "quillet $((n + 1)): ${PROGRAMS[$n]}"; done
