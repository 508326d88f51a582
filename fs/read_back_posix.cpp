// A copy read back from the medium (readBack in fs.h).
#include "fs/flushes_posix.h"
#include "fs/fs.h"
#include "fs/fs_internal.h"
#include "fs/posix_internal.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <memory>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace fennotra::fs {

namespace {

// Pages that are not dirty go; a flush has just made this file's so.
void dropCached(int fd) {
#ifdef POSIX_FADV_DONTNEED
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
#else
    (void)fd;
#endif
}

} // namespace

void WriteBack::Flushes::dropDeviceCache() const {
    if (device_.valid())
        dropCached(device_.get());
}

void WriteBack::dropMediumCache() const {
    if (flushes_)
        flushes_->dropDeviceCache();
}

ReadBack readBack(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native)
        return {Result::failure(ENOENT), {}};
    Fd file(::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid())
        return {Result::failure(errno), {}};
    dropCached(file.get());
#ifdef POSIX_FADV_WILLNEED
    // Starts the first read-ahead window at once (the kernel reads no more
    // than that for it). Right after the copies were written, reading 1 GiB
    // back took up to twice cat's time without it, and as long with
    // POSIX_FADV_SEQUENTIAL.
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_WILLNEED);
#endif
    // Small enough that the digest finds what read() just copied still in
    // the processor's cache: with 1 MiB reads it took half as long again.
    constexpr std::size_t kBufferBytes = std::size_t{128} << 10;
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kBufferBytes);
    DigestStream digest;
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.get(), kBufferBytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {Result::failure(errno), {}};
        if (got == 0)
            break;
        digest.add({buffer.get(), static_cast<std::size_t>(got)});
    }
    dropCached(file.get());
    return {Result::success(), digest.digest()};
}

bool removeCopy(std::u16string_view path, const FileIdentity& made) {
    const auto native = nativePath(path);
    struct stat st {};
    // lstat() does not follow a link, so one put under the name is compared by its own inode and
    // stays. The device counts too, as inode numbers repeat across file systems.
    if (!native || ::lstat(native->c_str(), &st) != 0 ||
        FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} !=
            made)
        return false;
    return ::unlink(native->c_str()) == 0;
}

} // namespace fennotra::fs
