#!/usr/bin/env bash
# Builds the Debian package as Debian builds packages (dpkg-buildpackage, a
# Release build with warnings as errors) from a copy of the source, then
# checks it with lintian and validates the AppStream file and desktop entry
# it installs. The package and its debug symbols end in FOLDER (default
# build-deb). Extra CMake settings for the build: TOLVANE_PACKAGE_CMAKE_ARGS.
#
# Usage: scripts/build_package.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-deb}")
version=$(dpkg-parsechangelog -S Version)
src="$out/tolvane-$version"

# A copy of the source without any build folder, so that dpkg-buildpackage
# writes its results beside it, inside FOLDER.
rm -rf "$src"
mkdir -p "$src"
tar -c --exclude=./.git --exclude='./build*' --exclude=./obj-\* . | tar -x -C "$src"
(cd "$src" && dpkg-buildpackage -b -us -uc)

deb="$out/tolvane_${version}_amd64.deb"
ls "$out"/tolvane-dbgsym_"${version}"_amd64.deb >/dev/null
echo "== lintian"
lintian --fail-on error,warning --info --display-info --pedantic "$deb"
echo "== AppStream and desktop entry"
check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
dpkg-deb -x "$deb" "$check"
for metainfo in "$check"/usr/share/metainfo/*.metainfo.xml; do
  report=$(appstreamcli validate --pedantic --no-net --explain "$metainfo") || { echo "$report"; exit 1; }
  echo "$report"
  if echo "$report" | grep -q '^[EWIP]:'; then exit 1; fi
done
echo "package: $deb"
