#!/usr/bin/env bash
# Builds the list decoder's fuzz target (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time from the seed
# corpus. Inputs it learns stay in build/fuzz/corpus; a failing input is
# saved in build/fuzz/finds/ and fails the script.
#
#   scripts/fuzz.sh [seconds]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"

bash scripts/install-deps.sh fuzz
cmake --preset fuzz
cmake --build --preset fuzz

mkdir -p build/fuzz/corpus build/fuzz/finds
# The first folder receives new inputs; the committed seeds are only read.
# Its progress lines go to a log; the summary, or the whole log on a find, is shown.
log=build/fuzz/last-run.log
if ! build/fuzz/tests/fuzz/listfile_fuzz build/fuzz/corpus tests/fuzz/corpus \
    -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix=build/fuzz/finds/ -print_final_stats=1 >"$log" 2>&1; then
    cat "$log"
    echo "fuzz: the list decoder failed on an input saved in build/fuzz/finds/" >&2
    exit 1
fi
grep -E '^(Done|stat::)' "$log"
