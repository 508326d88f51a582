#!/usr/bin/env bash
# Installs the cross compiler and Wine if missing, builds the core and
# Fennotra.exe for Windows and runs their tests under Wine, the window's
# end-to-end test on an Xvfb display (tests/win32/end_to_end.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh windows

prefix="$PWD/build/win/wine-prefix"
window_prefix="$PWD/build/win/tests/win32/wine-prefix"
installer_prefix="$PWD/build/win/tests/installer/wine-prefix"
cmake --preset windows
# The Wine prefixes are made while the build runs; each takes half a minute.
cmake/wine-run.sh "$prefix" --prepare &
cmake/wine-run.sh "$window_prefix" --prepare &
cmake/wine-run.sh "$installer_prefix" --prepare &
cmake --build --preset windows
wait

# One Wine server for the whole suite: each test then starts in a fraction of
# a second. The prefix lives in the build folder and is made on first use.
cmake/wine-run.sh "$prefix" --start-server
trap 'cmake/wine-run.sh "$prefix" --stop-server' EXIT
ctest --preset windows
