#!/usr/bin/env bash
# The habits the project keeps, checked as CI checks them: every C++ file formatted with the
# committed .clang-format, and clang-tidy's checks of the committed .clang-tidy clean on all of
# the project's code (the build's warnings are errors already: QUILLET_WERROR in the presets).
# Usage: tests/habits/check.sh [build-folder [fuzz-build-folder]]   (default build; each must
# have been configured). The fuzz build adds the fuzz targets, which only it compiles.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
FUZZ_BUILD="${2:-}"
[ -f "$BUILD/compile_commands.json" ] || { echo "no $BUILD/compile_commands.json" >&2; exit 2; }

# The fold table is made by store/make_search_fold.py, laid out as the script writes it.
mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -v '^store/SearchFold\.h$')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

# Only our own files: the headers that uic and moc make in the build folder are not checked.
ours="^$PWD/(store|platform|main|dialogs|app|tests|bench)/"
log="$BUILD/clang-tidy.log"
echo "clang-tidy: the project's translation units"
run-clang-tidy -p "$BUILD" -quiet -j "$(nproc)" -header-filter="$ours" "$ours.*\.cpp$" \
    >"$log" 2>&1 || true
if [ -n "$FUZZ_BUILD" ]; then
    [ -f "$FUZZ_BUILD/compile_commands.json" ] ||
        { echo "no $FUZZ_BUILD/compile_commands.json" >&2; exit 2; }
    run-clang-tidy -p "$FUZZ_BUILD" -quiet -j "$(nproc)" -header-filter="$ours" \
        "^$PWD/tests/fuzz/.*\.cpp$" >>"$log" 2>&1 || true
fi
if grep -q 'warning:\|error:' "$log"; then
    grep -E 'warning:|error:' "$log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
    echo "clang-tidy found the above (whole output: $log)" >&2
    exit 1
fi
echo "habits: clean"
