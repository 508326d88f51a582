#!/usr/bin/env bash
# Builds Fennotra.exe for 64-bit Windows and packs it for download, into
# build/win:
#   Fennotra-<version>-win64.zip   the program alone, to unpack anywhere
#   Fennotra-<version>-setup.exe   the installer (app/windows/Fennotra.nsi,
#                                  made with makensis by the build)
# Prints both paths.
set -euo pipefail
cd "$(dirname "$0")/.."

{
    bash scripts/install-deps.sh windows package
    cmake --preset windows
    # The installer target strips the program first; the zip takes that copy.
    cmake --build --preset windows --target Fennotra_installer
} >&2

version="$(sed -n 's/^project(Fennotra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
archive="$PWD/build/win/Fennotra-$version-win64.zip"
installer="$PWD/build/win/Fennotra-$version-setup.exe"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
# The debug information stays in the build folder.
cp build/win/app/windows/stripped/Fennotra.exe "$stage/Fennotra.exe"
rm -f "$archive"
(cd "$stage" && zip -q -X "$archive" Fennotra.exe)
[ -f "$installer" ] || { echo "package-windows: $installer was not made" >&2; exit 1; }
echo "$archive"
echo "$installer"
