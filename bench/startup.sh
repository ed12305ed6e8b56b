#!/usr/bin/env bash
# Start-up time and memory of build/quillet on a full notes file (250 notes of 1000 characters),
# under Xvfb, next to the same figures for a minimal Qt Widgets program built here.
# The time runs from the process start until the window shows its final caption: the caption
# reaches the X server only when start-up returns to the event loop, after the first note is shown.
# The same start is measured again with EXTRA keys of another program added to the hive, in the
# same run, each start of one kind followed by one of the other.
# Usage: bench/startup.sh [runs] [extra keys]   (default 15 runs, 5000 extra keys)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-15}"
EXTRA="${2:-5000}"
QUILLET="$(readlink -f build/quillet)"
[ -x "$QUILLET" ] || { echo "build/quillet is missing: run ./test.sh or ./run.sh first" >&2; exit 1; }
WORK="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$WORK"' EXIT

g++ -O2 -fPIC -std=c++20 bench/minimal/main.cpp -o "$WORK/minimal" \
    $(pkg-config --cflags --libs Qt6Widgets)

source tests/e2e/lib.sh "$QUILLET"
trap 'e2e_cleanup; rm -rf "$WORK"' EXIT
NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 250 1000
prepare_profile Anne "$NOTES"
# The same settings with EXTRA keys more, in a settings folder of their own.
EXTRA_CONFIG="$E2E_DIR/config-extra"
mkdir -p "$EXTRA_CONFIG/Quillet"
cp "$HIVE" "$EXTRA_CONFIG/Quillet/registry.reg"
python3 - "$EXTRA_CONFIG/Quillet/registry.reg" "$EXTRA" <<'PY'
import sys
with open(sys.argv[1], "a") as hive:
    for i in range(int(sys.argv[2])):
        hive.write(f"\n[HKEY_CURRENT_USER\\Software\\Other\\Key{i}]\n\"Value\"=\"{i}\"\n")
PY
start_desktop

# Runs the program, prints "<milliseconds to the caption> <resident KiB one second later>".
measure() {
    local caption="$1"; shift
    local start end pid rss
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --pid "$pid" --name "$caption" >/dev/null 2>&1; do
        sleep 0.002
    done
    end=$(date +%s%N)
    sleep 1
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$(( (end - start) / 1000000 )) $rss"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

: >"$WORK/quillet.txt"
: >"$WORK/minimal.txt"
: >"$WORK/extra.txt"
for _ in $(seq "$RUNS"); do
    measure '^Minimal ready$' "$WORK/minimal" >>"$WORK/minimal.txt"
    measure '^Quillet 1\.0 - Anne$' "$QUILLET" >>"$WORK/quillet.txt"
    measure '^Quillet 1\.0 - Anne$' env XDG_CONFIG_HOME="$EXTRA_CONFIG" "$QUILLET" >>"$WORK/extra.txt"
done

qt=$(cut -d' ' -f1 "$WORK/quillet.txt" | median)
qm=$(cut -d' ' -f2 "$WORK/quillet.txt" | median)
mt=$(cut -d' ' -f1 "$WORK/minimal.txt" | median)
mm=$(cut -d' ' -f2 "$WORK/minimal.txt" | median)
et=$(cut -d' ' -f1 "$WORK/extra.txt" | median)
em=$(cut -d' ' -f2 "$WORK/extra.txt" | median)
echo "runs: $RUNS (medians)"
printf 'minimal Qt program: %5d ms to its window, %6d KiB resident\n' "$mt" "$mm"
printf 'quillet, 250 notes: %5d ms to the first note, %6d KiB resident\n' "$qt" "$qm"
printf 'quillet, %5d extra hive keys: %5d ms to the first note, %6d KiB resident\n' "$EXTRA" "$et" "$em"
awk -v a="$qt" -v b="$mt" -v c="$qm" -v d="$mm" \
    'BEGIN { printf "ratios: time %.2f, memory %.2f\n", a / b, c / d }'
awk -v a="$et" -v b="$qt" 'BEGIN { printf "extra keys against a normal start: time %.2f\n", a / b }'
