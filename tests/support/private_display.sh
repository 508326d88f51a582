#!/bin/sh
# Runs a command whose X servers no other program on the machine can reach
# or disturb: in a /tmp of its own (where X servers keep their lock files and
# sockets, and which a starting or ending server on the same display number
# would take or remove) and a network namespace of its own (where the
# abstract sockets live, which clients try first). Each window test then has
# its display to itself whatever else runs. Needs root, as the tests do;
# otherwise, or where namespaces are not allowed, the command runs as it is.
#   private_display.sh COMMAND [ARGUMENTS...]
if [ "${FENNOTRA_PRIVATE_DISPLAY-}" != 1 ] && [ "$(id -u)" = 0 ] &&
    unshare --mount --net true 2>/dev/null; then
    export FENNOTRA_PRIVATE_DISPLAY=1
    exec unshare --mount --net --fork -- sh -c \
        'mount --make-rprivate / && mount -t tmpfs -o mode=1777 fennotra-display /tmp && exec "$@"' \
        private_display.sh "$@"
fi
exec "$@"
