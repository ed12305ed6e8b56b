#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the store, the windows on the offscreen
# platform and the end-to-end tests under Xvfb. `./test.sh asan` runs them under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")"
source ./deps.sh
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
preset="${1:-dev}"
configure_and_build "$preset"
ctest --preset "$preset" -j "$(nproc)"
