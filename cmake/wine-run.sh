#!/usr/bin/env bash
# Runs a Windows executable under Wine: wine-run.sh PREFIX PROGRAM.exe ARGS...
# Uses $WINEPREFIX when set, else PREFIX, creating it quietly on first use.
set -euo pipefail

prefix="$1"
shift
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko install prompts: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# The marker is written only once the prefix is complete, so an interrupted
# first start is redone rather than half used.
ready="$WINEPREFIX/.fennotra-ready"
if [ ! -f "$ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Parallel test runs must not build the prefix twice.
    (
        flock 9
        if [ ! -f "$ready" ]; then
            wineboot --init >/dev/null 2>&1
            touch "$ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi

# Wine's server and system services outlive the program and hold its output
# open, so ctest would wait for them after every test. Start them here with
# their output elsewhere, unless a server runs already (the test script keeps
# one for the whole suite); they end a few seconds after the last program.
if wineserver -p3 </dev/null >/dev/null 2>&1; then
    wine winepath.exe -w / </dev/null >/dev/null 2>&1 || true
fi

exec wine "$@"
