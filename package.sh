#!/usr/bin/env bash
# Builds the Debian package with the ordinary Debian tools (dpkg-buildpackage, debhelper) from a
# clean copy of the tree and checks it with lintian: build-deb/quillet_<version>_<arch>.deb.
# Installs the build dependencies it lacks as deps.sh does.
set -euo pipefail
cd "$(dirname "$0")"
source ./deps.sh
install_missing "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

out="$PWD/build-deb"
rm -rf "$out"
mkdir -p "$out/src"
# Only the tree's own files, so that build/ and other local leftovers stay out of the package;
# files not yet committed are included, files deleted but not yet committed are not.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf - | tar -xf - -C "$out/src"
else
    tar --exclude='./build' --exclude='./build-*' -cf - . | tar -xf - -C "$out/src"
fi

(cd "$out/src" && dpkg-buildpackage -b -us -uc -J"$(nproc)")
rm -rf "$out/src"
deb="$(ls "$out"/quillet_*.deb)"
echo "lintian $(basename "$deb"):"
# lintian leaves a cache file of its ELF checks (mldbm-elf-*) in $TMPDIR at every run: it gets
# a folder of its own, removed afterwards, so that a build leaves nothing in the temporary folder.
lintian_tmp="$(mktemp -d)"
trap 'rm -rf "$lintian_tmp"' EXIT
TMPDIR="$lintian_tmp" lintian --fail-on error --display-info "$deb"
echo "Built $deb"
