// Root ignores permission bits, so permission cases run in a child process
// that has dropped to an unprivileged user.
#pragma once

#include <functional>

namespace fennotra::testing {

// Runs `body` as user "nobody" (uid/gid 65534) in a forked child when the
// suite runs as root, or directly otherwise. Returns body's result, or -1 if
// the child could not run it. On Windows, runs `body` directly.
int runUnprivileged(const std::function<int()>& body);

} // namespace fennotra::testing
