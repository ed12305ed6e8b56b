#!/usr/bin/env bash
# Runs each fuzz target for SECONDS (default 5) on a seed corpus from tests/data, and prints its
# executions and findings. ./test.sh runs it short; `tests/fuzz/run.sh 300` is the long run.
# A finding's input is kept in build-fuzz/findings/ and the run fails.
# Usage: tests/fuzz/run.sh [seconds] [target...]   (targets: FuzzIni FuzzHive FuzzLists FuzzText
#        FuzzMerge)
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_EACH="${1:-5}"
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(FuzzIni FuzzHive FuzzLists FuzzText FuzzMerge)
BIN=build-fuzz/tests/fuzz
FINDINGS="$PWD/build-fuzz/findings"
mkdir -p "$FINDINGS"
SHM=/dev/shm
[ -d "$SHM" ] && [ -w "$SHM" ] || SHM="${TMPDIR:-/tmp}"
WORK="$(mktemp -d "$SHM/quillet-fuzz.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

seeds() {
    case "$1" in
    FuzzHive) ls tests/data/*.reg ;;
    FuzzIni | FuzzLists) ls tests/data/*.ini ;;
    FuzzMerge) ls tests/data/merge/*/*.ini ;;
    *) find tests/data -maxdepth 1 -type f ;;
    esac
}

failed=0
for target in "${TARGETS[@]}"; do
    corpus="$WORK/$target"
    mkdir -p "$corpus"
    seeds "$target" | xargs -I{} cp {} "$corpus/"
    log="$WORK/$target.log"
    rc=0
    QUILLET_FUZZ_SCRATCH="$WORK/scratch-$target" ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" \
        "$BIN/$target" -max_total_time="$SECONDS_EACH" \
        -print_final_stats=1 -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$FINDINGS/$target-" "$corpus" >"$log" 2>&1 || rc=$?
    runs=$(awk '/stat::number_of_executed_units/ { print $NF }' "$log")
    found=0
    if [ "$rc" -ne 0 ]; then
        found=1
        failed=1
        grep -E "finding:|ERROR|SUMMARY|Test unit written" "$log" | head -5 >&2
    fi
    printf '%-10s %12s executions in %ss, findings: %d\n' "$target" "${runs:-?}" "$SECONDS_EACH" "$found"
done
[ "$failed" -eq 0 ]
