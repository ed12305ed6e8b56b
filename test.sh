#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the store, the windows on the offscreen
# platform and the end-to-end tests under Xvfb, after a few seconds of each fuzz target over the
# store, and the habits check (formatting and clang-tidy, tests/habits/check.sh). `./test.sh asan`
# runs the tests under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")"
source ./deps.sh
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
preset="${1:-dev}"
configure_and_build "$preset"
if [ "$preset" = dev ]; then
    configure_and_build fuzz
    tests/habits/check.sh build build-fuzz
    tests/fuzz/run.sh 5
fi
ctest --preset "$preset" -j "$(nproc)"
