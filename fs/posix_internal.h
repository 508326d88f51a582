// What the POSIX sources of fs/ share besides fs_internal.h: a descriptor
// that closes itself, and the loops that move all bytes. Not part of the
// interface.
#pragma once

#include "fs/fs_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace fennotra::fs {

// Writes all of `bytes` at the descriptor's position, or at `offset`; 0 or the
// errno (EIO for a write that moves nothing, rather than trying for ever).
int writeAll(int fd, std::string_view bytes);
int writeAllAt(int fd, std::string_view bytes, off_t offset);

// Reads from the descriptor's position to the end (readToEnd in fs_internal.h).
ErrorCode readAll(int fd, std::optional<std::uint64_t> sizeHint, Block<char>& bytes);

// Makes the names in `folder` durable: the folder opened and flushed
// (fsync). 0 or the errno; a folder that may not be read cannot be opened.
int syncFolder(const std::string& folder);

// A folder opened as a place for the *at() calls: O_PATH where there is one,
// which needs no read permission on the folder.
#ifdef O_PATH
inline constexpr int kFolderAccess = O_PATH;
#else
inline constexpr int kFolderAccess = O_RDONLY;
#endif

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
    // Hands the descriptor over to a new owner (fdopendir).
    int release() { return std::exchange(fd_, -1); }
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
