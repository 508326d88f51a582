/*
 * Prepares and inspects files through direct POSIX calls, and supplies repeatable bytes and child
 * processes for tests. The file helpers turn a failed call into an exception, so that a broken
 * setup cannot pass for a test result, while the fork helper answers -1. They keep no state
 * between calls, and the two that open a file close it before they throw.
 */
#include "tests/fs/posix_fixtures.h"

#include <cstdint>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fennotra::testing {

void makeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo failed");
}

void setMode(const std::filesystem::path& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("chmod failed");
}

void setTimes(const std::filesystem::path& path, const struct timespec& modified) {
    const struct timespec times[2] = {modified, modified};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("utimensat failed");
}

struct stat statOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("stat failed");
    return st;
}

void writeAt(const std::filesystem::path& file, off_t at, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    // A short write counts as a failure too.
    const bool written = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), at) ==
                                        static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write " + file.string());
}

std::string readAt(const std::filesystem::path& file, off_t at, std::size_t size) {
    std::string bytes(size, '\0');
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd >= 0 ? ::pread(fd, bytes.data(), size, at) : -1;
    if (fd >= 0)
        ::close(fd);
    if (got < 0)
        throw std::runtime_error("cannot read " + file.string());
    // Near the end of the file fewer bytes than asked for may come back, and the result shrinks to
    // them.
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

std::string patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // The start value is fixed, so each run gives the same bytes and a shorter result is the
    // beginning of a longer one. It must not be zero, which these shifts would never leave.
    std::uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x);
    }
    return bytes;
}

int runInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    // _exit skips the exit handlers and stream buffers inherited from the parent. Only eight bits
    // get through, so a result of 256 would arrive as 0.
    if (child == 0)
        ::_exit(body() & 0xFF);
    int status = 0;
    // A child ended by a signal, such as an alarm, also gives -1.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace fennotra::testing
