/*
 * Forks only when running as root, and carries the body's result back in the child's exit status.
 */
#include "tests/support/unprivileged.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fennotra::testing {

int runUnprivileged(const std::function<int()>& body) {
#ifdef _WIN32
    return body();
#else
    if (::geteuid() != 0)
        return body();
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        constexpr gid_t kNobodyGroup = 65534;
        constexpr uid_t kNobody = 65534;
        // The user id changes last, because the group calls need root's rights.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyGroup) != 0 ||
            ::setuid(kNobody) != 0)
            ::_exit(255);
        ::_exit(body() & 0xFF);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    const int code = WEXITSTATUS(status);
    // A body that returns 255 in the child also reads as -1, like a failed drop.
    return code == 255 ? -1 : code;
#endif
}

} // namespace fennotra::testing
