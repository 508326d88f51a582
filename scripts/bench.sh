#!/usr/bin/env bash
# Installs what is missing, builds the benchmark in the release preset and runs
# it; arguments go to the benchmark (--tiny, --reps N, --cases ...). Another
# build folder can be named in FENNOTRA_BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${FENNOTRA_BUILD:-build/release}"
bash scripts/install-deps.sh
cmake --preset release -B "$build" >/dev/null
# --power-cut: copies onto ext4 and exFAT card images cut at random moments,
# beside cp -n (about 15 minutes); further arguments go to power_cut.py.
if [ "${1:-}" = "--power-cut" ]; then
    shift
    cmake --build "$build" --target fennotra-batch
    exec python3 tests/hardening/power_cut.py --long --program "$build/app/batch/fennotra-batch" \
        --scratch "$build" "$@"
fi
cmake --build "$build" --target bench_fennotra
exec "$build/bench/bench_fennotra" "$@"
