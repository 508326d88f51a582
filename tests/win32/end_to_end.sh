#!/usr/bin/env bash
# Runs the window's end-to-end test under Wine on a virtual X display of its
# own (tests/support/private_display.sh, whose server never resets: Wine's
# processes come and go, and a reset when the last one leaves would drop the
# next one as it connects), with a Wine prefix of its own: the test changes
# the prefix's dots per inch.
#   end_to_end.sh DRIVER.exe PREFIX [gtest arguments]
set -euo pipefail

if [ "${1-}" != "--on-display" ]; then
    exec sh "$(dirname "$(realpath "$0")")/../support/private_display.sh" \
        bash "$0" --on-display "$@"
fi
shift
driver="$(realpath "$1")"
export WINEPREFIX="$(realpath -m "$2")"
shift 2
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then
    export LC_ALL=C.UTF-8
fi
# Made as every Wine prefix of the build is. The other tests' server belongs
# to another prefix; this prefix gets its own, started and ended on this display.
bash "$(dirname "$(realpath "$0")")/../../cmake/wine-run.sh" "$WINEPREFIX" --prepare
status=0
wine "$driver" "$@" || status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
