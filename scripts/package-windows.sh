#!/usr/bin/env bash
# Builds Fennotra.exe for 64-bit Windows and packs it into a zip for download:
# build/win/Fennotra-<version>-win64.zip, holding the program alone.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh windows package

cmake --preset windows
cmake --build --preset windows --target Fennotra

version="$(sed -n 's/^project(Fennotra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
archive="$PWD/build/win/Fennotra-$version-win64.zip"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
# The debug information stays in the build folder.
x86_64-w64-mingw32-strip -o "$stage/Fennotra.exe" build/win/app/windows/Fennotra.exe
rm -f "$archive"
(cd "$stage" && zip -q -X "$archive" Fennotra.exe)
echo "$archive"
