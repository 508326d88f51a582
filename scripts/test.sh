#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset release
cmake --build --preset release
ctest --preset release

# The Debian package, unpacked into a scratch root and checked.
bash scripts/check-deb.sh "$(bash scripts/package-deb.sh)"

cmake --preset asan
cmake --build --preset asan
ctest --preset asan

# The run engine, the window's runs and fennotra-batch under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan

# The list decoder under libFuzzer for about a minute.
bash scripts/fuzz.sh 60

# The core cross-built for Windows, its tests under Wine.
bash scripts/test-windows.sh
