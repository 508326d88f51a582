#!/usr/bin/env bash
# Runs Windows executables under Wine with a prefix of the build folder's own.
#   wine-run.sh PREFIX PROGRAM.exe ARGS...   run one program (ctest's emulator)
#   wine-run.sh PREFIX --prepare             only make the prefix (while building)
#   wine-run.sh PREFIX --start-server        keep one Wine server for a whole suite
#   wine-run.sh PREFIX --stop-server         end it
# $WINEPREFIX, when set, wins over PREFIX.
set -euo pipefail

prefix="$1"
shift
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko install prompts: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine keeps Windows file names in the Unix locale's character set; only UTF-8
# holds every name (a bare C locale refuses anything beyond ASCII).
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then
    export LC_ALL=C.UTF-8
fi

# Made once, quietly. The marker is written only once the prefix is complete,
# so an interrupted first start is redone rather than half used.
ensure_prefix() {
    local ready="$WINEPREFIX/.fennotra-ready"
    [ -f "$ready" ] && return
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Parallel test runs must not build the prefix twice.
    (
        flock 9
        if [ ! -f "$ready" ]; then
            wineboot --init </dev/null >/dev/null 2>&1
            touch "$ready"
        fi
    ) 9>"$WINEPREFIX.lock"
}

# Wine's server and system services outlive the program that started them and
# hold its output open, so ctest would wait for them after every test. They are
# started here with their output elsewhere.
start_services() {
    wine winepath.exe -w / </dev/null >/dev/null 2>&1 || true
}

case "${1-}" in
--prepare)
    ensure_prefix
    exit 0
    ;;
--start-server)
    ensure_prefix
    # A server still lingering (from the prefix's creation or an earlier run)
    # would keep its short lifetime.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    wineserver -p </dev/null >/dev/null 2>&1
    start_services
    exit 0
    ;;
--stop-server)
    wineserver -k >/dev/null 2>&1 || true
    exit 0
    ;;
esac

ensure_prefix
# Unless a server runs already, start one that ends a few seconds after the
# last program.
if wineserver -p3 </dev/null >/dev/null 2>&1; then
    start_services
fi
exec wine "$@"
