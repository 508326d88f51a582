#!/bin/sh
# Runs a command on an X server of its own. Xvfb picks the display itself
# (-displayfd): the first number whose lock file and sockets no other server
# holds, so window tests run side by side with each other and with any other
# X server, from any checkout, as root or not. The server never resets (a
# reset drops a client that connects meanwhile) and ends with the command.
#   private_display.sh COMMAND [ARGUMENTS...]
set -u
fifo_dir=$(mktemp -d) || exit 1
mkfifo "$fifo_dir/display" || exit 1
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1600x1200x24 \
    3>"$fifo_dir/display" >/dev/null 2>"$fifo_dir/log" &
server=$!
read -r number <"$fifo_dir/display"
if [ -z "${number-}" ]; then
    echo "private_display.sh: Xvfb did not start:" >&2
    cat "$fifo_dir/log" >&2
    wait "$server"
    rm -rf "$fifo_dir"
    exit 1
fi
trap 'kill "$server" 2>/dev/null; wait "$server"; rm -rf "$fifo_dir"' EXIT
trap 'exit 1' HUP INT TERM
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
