// What the POSIX sources of fs/ share: the byte form of a path and a
// descriptor that closes itself. Not part of the interface.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace fennotra::fs {

// The byte form of a path, or nothing when no file can carry that name
// (defined in fs_posix.cpp).
std::optional<std::string> nativePath(std::u16string_view path);

// Writes all of `bytes` at the descriptor's position, or at `offset`; 0 or the
// errno (EIO for a write that moves nothing, rather than trying for ever).
int writeAll(int fd, std::string_view bytes);
int writeAllAt(int fd, std::string_view bytes, off_t offset);

// Closes on every way out; close() reports what the kernel said.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // 0 or the errno of a failed close. Linux frees the descriptor even on
    // EINTR, and a retry could close someone else's, so EINTR counts as done.
    int close() {
        if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
            return errno;
        return 0;
    }

private:
    int fd_ = -1;
};

} // namespace fennotra::fs
