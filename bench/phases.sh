#!/usr/bin/env bash
# Where the time of a start goes, inside the program: the duration of each of a few functions of
# start-up, taken from uprobes at their entry and return (perf probe; needs root, perf and the
# kernel's tracefs), medians over RUNS starts of each build given, in turn, on a full notes file
# (250 notes of 1000 characters) under Xvfb with openbox and trayer:
#     sudo bench/phases.sh build/quillet ../before/build/quillet
# A function a build does not have is left out of its figures; "calls" is how often it ran.
# Usage: bench/phases.sh [-r RUNS] QUILLET [OTHER_QUILLET...]   (default 15 runs)
set -euo pipefail
RUNS=15
while getopts "r:" opt; do
    case "$opt" in
    r) RUNS="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: bench/phases.sh [-r RUNS] QUILLET [OTHER_QUILLET...]" >&2; exit 2; }
PROGRAMS=()
for program in "$@"; do
    [ -x "$program" ] || { echo "$program is not a program: build it first" >&2; exit 1; }
    PROGRAMS+=("$(readlink -f "$program")")
done
command -v perf >/dev/null || { echo "perf is missing (Debian: linux-perf)" >&2; exit 1; }
MOUNTED=""
if ! mountpoint -q /sys/kernel/tracing; then
    mount -t tracefs nodev /sys/kernel/tracing ||
        { echo "the kernel's tracefs cannot be mounted (run as root)" >&2; exit 1; }
    MOUNTED=1
fi
cd "$(dirname "$0")/.."

# The functions, by their linker names, and how they are shown.
FUNCTIONS=(
    "_Z11CreateFormsv:making the seven windows"
    "_ZN7TfrMainC2EP7QWidget:  the main window"
    "_ZN10Ui_TfrMain7setupUiEP11QMainWindow:    its design (setupUi)"
    "_ZN9TdlgUsersC2EP7QWidget:  the profile dialog"
    "_ZN10TdlgConfigC2EP7QWidget:  the options dialog"
    "_ZN9TdlgAboutC2EP7QWidget:  the about box"
    "_ZN7TfrMain7StartUpEv:start-up, from the event loop"
    "_ZN7TfrMain13FillNotesListEv:  filling the notes list"
    "_ZN7TfrMain12FitDateTextsEv:  fitting the date column"
    "_ZN7TfrMain8ShowNoteEi:  showing the first note"
)
GROUPS_MADE=()
# The probes go, and the tracefs too where this script mounted it.
remove_probes() {
    for group in "${GROUPS_MADE[@]}"; do perf probe -q -d "$group:*" 2>/dev/null || true; done
    [ -z "$MOUNTED" ] || umount /sys/kernel/tracing 2>/dev/null || true
}
trap remove_probes EXIT
for n in "${!PROGRAMS[@]}"; do
    GROUPS_MADE+=("quillet_phases$n")
    for entry in "${FUNCTIONS[@]}"; do
        f="${entry%%:*}"
        # Event names are unique across groups: the build's number is part of them.
        perf probe -q -x "${PROGRAMS[$n]}" --no-demangle -a "quillet_phases$n:in${n}x$f=$f" \
            2>/dev/null || continue
        perf probe -q -x "${PROGRAMS[$n]}" --no-demangle \
            -a "quillet_phases$n:out${n}x$f=$f%return" 2>/dev/null || true
    done
done

source tests/e2e/lib.sh "${PROGRAMS[0]}"
trap 'remove_probes; e2e_cleanup' EXIT
WORK="$E2E_DIR/bench"
mkdir -p "$WORK"
source bench/lib.sh
build_xprobe "$WORK"
NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 250 1000
prepare_profile Anne "$NOTES"
start_desktop

# Appends "<build> <function> <ms in all> <calls>" for one start of build N.
one_start() {
    local n="$1"
    rm -f "$WORK/probes.data"
    perf record -q -e "quillet_phases$n:*" -o "$WORK/probes.data" -- \
        "$WORK/xprobe" start -w 100 "Quillet 1.0 - Anne" -- "${PROGRAMS[$n]}" >/dev/null 2>&1 ||
        fail "build $((n + 1)) did not start"
    perf script -i "$WORK/probes.data" -F event,time 2>/dev/null | awk -v n="$n" '
        {
            t = $1 + 0; e = $2; sub(/:$/, "", e); sub(/^[^:]*:/, "", e)
            kind = substr(e, 1, 2); f = e; sub(/^(in|out)[0-9]+x/, "", f); sub(/__return$/, "", f)
            if (kind == "in") { if (depth[f]++ == 0) start[f] = t }
            else if (depth[f] > 0 && --depth[f] == 0) { total[f] += (t - start[f]) * 1000; calls[f]++ }
        }
        END { for (f in total) printf "%d %s %.3f %d\n", n, f, total[f], calls[f] }' \
        >>"$WORK/phases.txt"
}
for _ in $(seq "$RUNS"); do
    for n in "${!PROGRAMS[@]}"; do one_start "$n"; done
done

echo "$RUNS starts of each build, in turn (medians, ms; calls in one start)"
printf '%-36s' ""
for n in "${!PROGRAMS[@]}"; do printf '  %16s' "quillet $((n + 1))"; done
echo
for entry in "${FUNCTIONS[@]}"; do
    f="${entry%%:*}"
    printf '%-36s' "${entry#*:}"
    for n in "${!PROGRAMS[@]}"; do
        awk -v n="$n" -v f="$f" '$1 == n && $2 == f { print $3, $4 }' "$WORK/phases.txt" | sort -g |
            awk '{ a[NR] = $1; c = $2 } END {
                if (NR == 0) printf "  %16s", "-";
                else printf "  %9.2f (x%-3d)", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2, c }'
    done
    echo
done
for n in "${!PROGRAMS[@]}"; do echo "quillet $((n + 1)): ${PROGRAMS[$n]}"; done
