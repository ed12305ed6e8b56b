#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts Quillet.
set -euo pipefail
cd "$(dirname "$0")"
source ./deps.sh
install_missing "${BUILD_PACKAGES[@]}"
configure_and_build dev
exec ./build/quillet "$@"
