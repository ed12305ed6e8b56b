#!/usr/bin/env bash
# Instructions, counted by callgrind, of a start of Quillet and of its operations, for builds
# given by their build folders. A count does not change with what else the machine does, so that
# two builds compare to the per cent while others build beside them; the time a user waits is
# bench/startup.sh's and bench/operations.sh's to measure.
#   - A start: the real program under Xvfb with openbox and trayer on a full notes file (250
#     notes of 1000 characters), counted from the process's start until it has shown its final
#     caption and gone idle (the exit save is left out), against the two floors of
#     bench/startup.sh counted until the same point: a bare Qt window with a tray icon and a
#     plain Qt program that shows the same kinds of widgets with the same content; and once
#     more with EXTRA keys of another program in the hive.
#   - The operations: bench/OpCounts of each build folder (the main window on the offscreen
#     platform, 249 notes of 1000 characters): a move, a save, an addition, a removal and the
#     options dialog, each with the layout and painting it leaves, per operation.
# With TOP=N, the N functions that cost the most (inclusive) in each count are listed too.
#     bench/counts.sh build ../before/build
# Needs valgrind. Usage: bench/counts.sh [-n COUNT] [-k EXTRA] BUILD_FOLDER [OTHER_BUILD_FOLDER]
#                      (defaults: 10 operations of each kind, 5000 extra keys)
set -euo pipefail
COUNT=10 EXTRA=5000
while getopts "n:k:" opt; do
    case "$opt" in
    n) COUNT="$OPTARG" ;;
    k) EXTRA="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] && [ $# -le 2 ] ||
    { echo "usage: bench/counts.sh [-n COUNT] BUILD_FOLDER [OTHER_BUILD_FOLDER]" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is missing (Debian: valgrind)" >&2; exit 1; }
BUILDS=()
for build in "$@"; do
    [ -x "$build/quillet" ] && [ -x "$build/bench/OpCounts" ] ||
        { echo "$build holds no quillet and bench/OpCounts: build it first" >&2; exit 1; }
    BUILDS+=("$(readlink -f "$build")")
done
cd "$(dirname "$0")/.."
source tests/e2e/lib.sh "${BUILDS[0]}/quillet"
WORK="$E2E_DIR/bench"
mkdir -p "$WORK"
source bench/lib.sh
build_xprobe "$WORK"
build_floors "$WORK"
NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 250 1000
prepare_profile Anne "$NOTES"
cp "$HIVE" "$WORK/hive"
cp "$HIVE" "$WORK/hive-extra"
python3 - "$WORK/hive-extra" "$EXTRA" <<'PY'
import sys
with open(sys.argv[1], "a") as hive:
    for i in range(int(sys.argv[2])):
        hive.write(f"\n[HKEY_CURRENT_USER\\Software\\Other\\Key{i}]\n\"Value\"=\"{i}\"\n")
PY
start_desktop

# The instructions of one callgrind output file's first part, of all threads.
total() { awk '/^(summary|totals):/ { print $2; exit }' "$1"; }
# Lists the TOP functions of FILE by inclusive count.
top() {
    [ -n "${TOP:-}" ] || return 0
    callgrind_annotate --inclusive=yes "$1" 2>/dev/null |
        awk '/^ *[0-9,]+ +\(/ && !/PROGRAM TOTALS/' | sed -n "1,${TOP}p" | cut -c1-150
}
# Counts one start of COMMAND, up to CAPTION and a second of idling, with the hive HIVE_FILE;
# "NAME instructions".
count_start() {
    local name="$1" caption="$2" hive="$3"; shift 3
    rm -f "$WORK/$name".out*
    cp "$WORK/$hive" "$HIVE"
    "$WORK/xprobe" start -w 1000 "$caption" -- valgrind -q --tool=callgrind \
        --callgrind-out-file="$WORK/$name.out" --separate-threads=no \
        --dump-before='TfrMain::SaveAndExit*' "$@" >/dev/null ||
        fail "$name did not start"
    # The part dumped before the exit save, or the whole run for the floors.
    local first="$WORK/$name.out"
    [ -f "$first.1" ] && first="$first.1"
    echo "$name $(total "$first")" >>"$WORK/starts.txt"
    top "$first" >"$WORK/$name.top"
}
export E2E_TIMEOUT=60
count_start minimal "Minimal ready" hive "$WORK/minimal"
count_start reference "Reference ready" hive "$WORK/reference"
for n in "${!BUILDS[@]}"; do
    count_start "quillet$n" "Quillet 1.0 - Anne" hive "${BUILDS[$n]}/quillet"
    count_start "extra$n" "Quillet 1.0 - Anne" hive-extra "${BUILDS[$n]}/quillet"
done

# The operations: OpCounts dumps one part per kind of operation.
for n in "${!BUILDS[@]}"; do
    (cd "$WORK" && QT_FONT_DPI=96 valgrind -q --tool=callgrind --collect-atstart=no \
        --callgrind-out-file="$WORK/ops$n.out" "${BUILDS[$n]}/bench/OpCounts" "$COUNT" \
        >/dev/null 2>&1) || fail "OpCounts of ${BUILDS[$n]} failed"
    for part in "$WORK/ops$n.out".*; do
        name="$(sed -n 's/^desc: Trigger: Client Request: //p' "$part")"
        [ "$name" = warm-up ] && continue
        per="$(total "$part")"
        [ "$name" = "options, first" ] || per=$((per / COUNT))
        echo "$n|$name|$per" >>"$WORK/ops.txt"
        top "$part" >"$WORK/ops$n-${name//[ ,]/_}.top"
    done
done

value() { awk -v name="$1" '$1 == name { print $2 }' "$WORK/starts.txt"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf '%-44s %16s\n' "start, to the final caption and idle" "instructions"
printf '%-44s %16d\n' "bare Qt window with a tray icon" "$(value minimal)"
printf '%-44s %16d\n' "same-content Qt program" "$(value reference)"
for n in "${!BUILDS[@]}"; do
    q="$(value "quillet$n")"
    printf '%-44s %16d   %s x bare, %s x same-content\n' "quillet $((n + 1))" "$q" \
        "$(ratio "$q" "$(value minimal)")" "$(ratio "$q" "$(value reference)")"
    printf '%-44s %16d   %s x a normal start\n' "quillet $((n + 1)), $EXTRA extra hive keys" \
        "$(value "extra$n")" "$(ratio "$(value "extra$n")" "$q")"
done
echo
printf '%-16s' "operation"
for n in "${!BUILDS[@]}"; do printf ' %18s' "quillet $((n + 1))"; done
[ ${#BUILDS[@]} -eq 2 ] && printf '   1/2'
echo
for op in "next note" "save" "add note" "remove note" "options, first" "options, again"; do
    printf '%-16s' "$op"
    for n in "${!BUILDS[@]}"; do
        printf ' %18d' "$(awk -F'|' -v n="$n" -v op="$op" '$1 == n && $2 == op { print $3 }' \
            "$WORK/ops.txt")"
    done
    if [ ${#BUILDS[@]} -eq 2 ]; then
        awk -F'|' -v op="$op" '$2 == op { v[$1] = $3 } END { printf "   %.3f", v[0] / v[1] }' \
            "$WORK/ops.txt"
    fi
    echo
done
echo "(per operation; options, first: once per process)"
for n in "${!BUILDS[@]}"; do echo "quillet $((n + 1)): ${BUILDS[$n]}"; done
if [ -n "${TOP:-}" ]; then
    for f in "$WORK"/*.top; do
        echo
        echo "== ${f##*/}"
        cat "$f"
    done
fi
