#!/usr/bin/env bash
# Builds the Debian package fennotra_<version>_amd64.deb from the release
# preset: the window, fennotra-batch, the desktop entry and the icons.
# Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."

# Only the package's path goes to standard output.
{
    bash scripts/install-deps.sh
    cmake --preset release
    # cpack installs every install rule of the build, so the whole build comes first.
    cmake --build --preset release
    rm -f build/release/fennotra_*.deb
    (cd build/release && cpack -G DEB)
} >&2
ls "$PWD"/build/release/fennotra_*.deb
