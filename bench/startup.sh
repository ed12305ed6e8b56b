#!/usr/bin/env bash
# Start-up time, memory and idle cost of a build of Quillet on a full notes file (250 notes of
# 1000 characters), under Xvfb with openbox and trayer, against two floors measured in the same
# run: a bare Qt window with a tray icon (bench/minimal) and a plain Qt program that shows the
# same kinds of widgets with the same content (bench/reference), the limit for this content.
# A second build, given, is measured in the same run, so that two builds compare directly:
#     bench/startup.sh build/quillet ../before/build/quillet
# The time runs from the process start until a viewable window of the process has its final
# caption (Quillet's reaches the X server when start-up returns to the event loop, after the
# first note is shown), asked of the X server every half millisecond from one process
# (bench/xprobe.c), so that every program pays the same small price for being watched. Memory
# is the resident size one second later. Each start is also made with EXTRA keys of another
# program in the hive. The starts alternate: one of each kind, RUNS times. Then each program
# idles for IDLE seconds, IDLE_RUNS times in turn: its CPU time and context switches meanwhile.
# Usage: bench/startup.sh [-r RUNS] [-k EXTRA] [-i IDLE] [-n IDLE_RUNS] QUILLET [OTHER_QUILLET]
#        (defaults: 15 runs, 5000 extra keys, 10 s idle, 3 idle runs; -i 0 skips the idling)
set -euo pipefail
RUNS=15 EXTRA=5000 IDLE=10 IDLE_RUNS=3
while getopts "r:k:i:n:" opt; do
    case "$opt" in
    r) RUNS="$OPTARG" ;;
    k) EXTRA="$OPTARG" ;;
    i) IDLE="$OPTARG" ;;
    n) IDLE_RUNS="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] && [ $# -le 2 ] ||
    { echo "usage: bench/startup.sh [-r RUNS] [-k EXTRA] [-i IDLE] [-n IDLE_RUNS] QUILLET [OTHER]" >&2; exit 2; }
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
build_floors "$WORK"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 250 1000
prepare_profile Anne "$NOTES"
# Each program starts from settings of its own, with and without the extra keys, so that one
# program's exit save cannot change what the other reads.
for n in "${!PROGRAMS[@]}"; do
    for kind in plain extra; do
        mkdir -p "$WORK/config-$n-$kind/Quillet"
        cp "$HIVE" "$WORK/config-$n-$kind/Quillet/registry.reg"
    done
    python3 - "$WORK/config-$n-extra/Quillet/registry.reg" "$EXTRA" <<'PY'
import sys
with open(sys.argv[1], "a") as hive:
    for i in range(int(sys.argv[2])):
        hive.write(f"\n[HKEY_CURRENT_USER\\Software\\Other\\Key{i}]\n\"Value\"=\"{i}\"\n")
PY
done
start_desktop

CAPTION="Quillet 1.0 - Anne"
# Appends one measurement to $WORK/NAME.txt: xprobe's line.
measure() {
    local name="$1" caption="$2"; shift 2
    "$WORK/xprobe" start "${PROBE_OPTIONS[@]}" "$caption" -- "$@" >>"$WORK/$name.txt" ||
        fail "$name did not start"
}

PROBE_OPTIONS=(-w 1000)
for _ in $(seq "$RUNS"); do
    measure minimal "Minimal ready" "$WORK/minimal"
    measure reference "Reference ready" "$WORK/reference"
    for n in "${!PROGRAMS[@]}"; do
        measure "quillet$n" "$CAPTION" env XDG_CONFIG_HOME="$WORK/config-$n-plain" "${PROGRAMS[$n]}"
        measure "extra$n" "$CAPTION" env XDG_CONFIG_HOME="$WORK/config-$n-extra" "${PROGRAMS[$n]}"
    done
done
if [ "$IDLE" != 0 ]; then
    PROBE_OPTIONS=(-w 2000 -i "$IDLE")
    for _ in $(seq "$IDLE_RUNS"); do
        measure idle-minimal "Minimal ready" "$WORK/minimal"
        measure idle-reference "Reference ready" "$WORK/reference"
        for n in "${!PROGRAMS[@]}"; do
            measure "idle-quillet$n" "$CAPTION" \
                env XDG_CONFIG_HOME="$WORK/config-$n-plain" "${PROGRAMS[$n]}"
        done
    done
fi

# The median of column N of $WORK/NAME.txt.
median() {
    cut -d' ' -f"$2" "$WORK/$1.txt" | sort -g |
        awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "runs: $RUNS, alternating (medians); time to the final caption, resident memory 1 s later"
row() {
    printf '%-40s %8.1f ms %8d KiB %3d threads\n' "$1" "$(median "$2" 1)" "$(median "$2" 2)" \
        "$(median "$2" 3)"
}
row "bare Qt window with a tray icon" minimal
row "same-content Qt program" reference
for n in "${!PROGRAMS[@]}"; do
    row "quillet $((n + 1)), 250 notes" "quillet$n"
    row "quillet $((n + 1)), $EXTRA extra hive keys" "extra$n"
done
echo
for n in "${!PROGRAMS[@]}"; do
    t="$(median "quillet$n" 1)" m="$(median "quillet$n" 2)"
    echo "quillet $((n + 1)) (${PROGRAMS[$n]}):"
    echo "  against the bare window:         time $(ratio "$t" "$(median minimal 1)")," \
        "memory $(ratio "$m" "$(median minimal 2)")"
    echo "  against the same-content program: time $(ratio "$t" "$(median reference 1)")," \
        "memory $(ratio "$m" "$(median reference 2)")"
    echo "  $EXTRA extra hive keys against a normal start: time $(ratio "$(median "extra$n" 1)" "$t")," \
        "memory $(( $(median "extra$n" 2) - m )) KiB more"
done
if [ ${#PROGRAMS[@]} -eq 2 ]; then
    echo "quillet 1 against quillet 2: time $(ratio "$(median quillet0 1)" "$(median quillet1 1)")," \
        "memory $(ratio "$(median quillet0 2)" "$(median quillet1 2)")," \
        "$EXTRA extra keys: time $(ratio "$(median extra0 1)" "$(median extra1 1)")"
fi
if [ "$IDLE" != 0 ]; then
    echo
    echo "idle, $IDLE s after start-up ($IDLE_RUNS runs, medians): CPU time and context switches"
    idle_row() {
        printf '%-40s %8.2f ms CPU %6.0f switches\n' "$1" "$(median "$2" 4)" "$(median "$2" 5)"
    }
    idle_row "bare Qt window with a tray icon" idle-minimal
    idle_row "same-content Qt program" idle-reference
    for n in "${!PROGRAMS[@]}"; do
        idle_row "quillet $((n + 1))" "idle-quillet$n"
    done
fi
