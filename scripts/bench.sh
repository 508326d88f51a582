#!/usr/bin/env bash
# Installs what is missing, builds the benchmark in the release preset and runs
# it; arguments go to the benchmark (--tiny, --reps N, --cases ...). Another
# build folder can be named in FENNOTRA_BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${FENNOTRA_BUILD:-build/release}"
bash scripts/install-deps.sh
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target bench_fennotra
exec "$build/bench/bench_fennotra" "$@"
