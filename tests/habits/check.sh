#!/usr/bin/env bash
# The habits the project keeps, checked as CI checks them: every C++ file formatted with the
# committed .clang-format, and clang-tidy's checks of the committed .clang-tidy clean on all of
# the project's code (the build's warnings are errors already: QUILLET_WERROR).
# Usage: tests/habits/check.sh [build-folder]   (default build, which must have been configured)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
[ -f "$BUILD/compile_commands.json" ] || { echo "no $BUILD/compile_commands.json" >&2; exit 2; }

mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -v '^store/SearchFold\.h$')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

echo "clang-tidy: the project's translation units"
run-clang-tidy -p "$BUILD" -quiet -j "$(nproc)" \
    "^$PWD/(store|platform|main|dialogs|app|tests|bench)/.*\.cpp$" >"$BUILD/clang-tidy.log" 2>&1 ||
    true
if grep -q 'warning:\|error:' "$BUILD/clang-tidy.log"; then
    grep -E 'warning:|error:' "$BUILD/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
    echo "clang-tidy found the above (whole output: $BUILD/clang-tidy.log)" >&2
    exit 1
fi
echo "habits: clean"
