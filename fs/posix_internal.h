// What the POSIX sources of fs/ share besides fs_internal.h: a descriptor
// that closes itself, the loops that move all bytes, the folder flush and
// absolute paths by their spelling. Not part of the interface.
#pragma once

#include "fs/fs_internal.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// Writes out the file system that holds `fd`; 0 or the write-back error.
int flushFileSystemOf(int fd);

// statfs()'s f_type of a file system mounted through FUSE (FUSE_SUPER_MAGIC).
inline constexpr long kFuseMagic = 0x65735546;

// True where `path` is on a file system mounted through FUSE (the card);
// false where that cannot be told.
bool onFuse(const std::string& path);

// A folder opened as a place for the *at() calls: O_PATH where there is one,
// which needs no read permission on the folder.
#ifdef O_PATH
inline constexpr int kFolderAccess = O_PATH;
#else
inline constexpr int kFolderAccess = O_RDONLY;
#endif

// The current folder's bytes; nothing where it is gone.
std::optional<std::string> currentFolder();

// `path` made absolute against the current folder (`currentFolder()` in the
// same form, asked only for a relative path), "." and ".." and doubled
// slashes resolved by their spelling alone (links are not followed), without
// a trailing slash except for the root. As given where the current folder is
// gone.
template <typename Char, typename CurrentFolder>
std::basic_string<Char> absoluteByName(std::basic_string_view<Char> path,
                                       const CurrentFolder& currentFolder) {
    constexpr Char kSlash = static_cast<Char>('/');
    std::basic_string<Char> joined;
    if (path.empty() || path.front() != kSlash) {
        const std::optional<std::basic_string<Char>> cwd = currentFolder();
        if (!cwd)
            return std::basic_string<Char>(path);
        joined = *cwd;
        joined += kSlash;
    }
    joined += path;
    std::vector<std::basic_string_view<Char>> parts;
    const std::basic_string_view<Char> all = joined;
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t end = std::min(all.find(kSlash, start), all.size());
        const auto part = all.substr(start, end - start);
        const bool dot = part.size() == 1 && part[0] == static_cast<Char>('.');
        const bool dots = part.size() == 2 && part[0] == static_cast<Char>('.') &&
                          part[1] == static_cast<Char>('.');
        if (dots && !parts.empty())
            parts.pop_back();
        else if (!dots && !dot && !part.empty())
            parts.push_back(part);
        start = end + 1;
    }
    std::basic_string<Char> result;
    for (const auto part : parts) {
        result += kSlash;
        result += part;
    }
    return result.empty() ? std::basic_string<Char>(1, kSlash) : result;
}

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

// A folder that may be written but not read (a drop box, mode 0333 or 1733)
// cannot be opened; an anonymous file made in it, which leaves nothing, is on
// the same file system. None where the system has no anonymous files.
Fd openInsideFolder(const std::string& folder);

} // namespace fennotra::fs
