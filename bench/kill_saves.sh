#!/usr/bin/env bash
# The long kill -9 run: 10,000 rounds of saves killed at random (tests/store/kill/kill_saves.sh),
# printing the rounds and the failures; "in-place" kills saves written in place instead. Needs a
# build: ./test.sh or cmake --build --preset dev.
# Usage: bench/kill_saves.sh [rounds] [in-place]   (default 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/tests/save_loop ] || { echo "build/tests/save_loop is missing: build first" >&2; exit 1; }
exec bash tests/store/kill/kill_saves.sh build/tests/save_loop "${1:-10000}" "${2:-rename}"
