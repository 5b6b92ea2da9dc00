#!/usr/bin/env bash
# Builds the Debian package velmarond_<version>_amd64.deb from the build tree (build/ or
# $VELMAROND_BUILD_DIR), building only the programs and files it holds, and prints its path.
# With --lintian, checks it with lintian as well (its notes on standard error; an error fails).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMAROND_BUILD_DIR:-$here/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  bash "$here/scripts/install-deps.sh"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target velmarond velmarond-cli package_files >/dev/null
rm -rf "$build/package"
(cd "$build" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
deb=$(ls "$build"/package/velmarond_*_amd64.deb)
if [ "${1:-}" = "--lintian" ]; then
  lintian --info --display-info "$deb" >&2
fi
echo "$deb"
