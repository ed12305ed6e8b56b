#!/usr/bin/env bash
# Draws the link graph of the project's targets into docs/targets.png (needs graphviz's dot).
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
cp docs/CMakeGraphVizOptions.cmake "$build/"
cmake -S . -B "$build" -DQUILLET_BUILD_TESTS=ON -DQUILLET_BUILD_BENCH=OFF \
    --graphviz="$build/targets.dot" >/dev/null
# Each arrow points from a target to what it links: the program on top, the store at the bottom.
# CMake's legend of target kinds is left out.
sed -i '/^subgraph clusterLegend {/,/^}/d' "$build/targets.dot"
dot -Tpng -Gdpi=96 "$build/targets.dot" -o docs/targets.png
echo "docs/targets.png"
