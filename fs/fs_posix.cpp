// POSIX backend of the file operations: thin wrappers over the system calls.
// The copy lives in copy_posix.cpp. Linux first; Linux-only calls sit under
// __linux__ with portable fallbacks beside them.
#include "fs/fs.h"
#include "fs/posix_copy_strategy.h"
#include "fs/posix_internal.h"
#include "text/utf8.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>
#include <vector>

namespace fennotra::fs {

// U+DC80..U+DCFF are the bytes that a list without a mark held where it was
// not UTF-8; any other unpaired surrogate would turn into U+FFFD.
std::optional<NativeString> nativePath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos)
        return std::nullopt;
    return text::toBytesExactly(path);
}

namespace {

// stat() of a path, links followed; false where the name cannot be carried.
bool statPath(std::u16string_view path, struct stat& st) {
    const auto native = nativePath(path);
    return native && !native->empty() && ::stat(native->c_str(), &st) == 0;
}

} // namespace

// ---- public operations -------------------------------------------------

bool fileExists(std::u16string_view path) {
    struct stat st {};
    return statPath(path, st) && S_ISREG(st.st_mode);
}

bool isFolder(std::u16string_view path) {
    struct stat st {};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool isPipe(std::u16string_view path) {
    struct stat st {};
    return statPath(path, st) && S_ISFIFO(st.st_mode);
}

std::optional<std::uint64_t> fileSize(std::u16string_view path) {
    struct stat st {};
    if (!statPath(path, st) || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<FreeSpace> freeSpace(std::u16string_view folder) {
    const auto native = nativePath(folder);
    struct statvfs st {};
    if (!native || ::statvfs(native->c_str(), &st) != 0)
        return std::nullopt;
    return FreeSpace{std::uint64_t{st.f_bavail} * st.f_frsize,
                     std::max(std::uint64_t{st.f_bsize}, std::uint64_t{st.f_frsize})};
}

bool meansNotFound(ErrorCode code) {
    return code == ENOENT;
}

Staged stageCopy(std::u16string_view source, std::u16string_view destination, WriteBack* writeBack,
                 bool digestSource) {
    posix::CopyOptions options;
    options.writeBack = writeBack ? writeBack->queue() : nullptr;
    options.flushes = writeBack ? writeBack->flushes() : nullptr;
    std::optional<DigestStream> digest;
    if (digestSource)
        options.sourceDigest = &digest.emplace();
    Staged staged = posix::stageCopy(source, destination, options);
    if (digest && staged.result)
        staged.sourceDigest = digest->digest();
    if (staged.copy)
        staged.madeAt = std::u16string(destination);
    return staged;
}

namespace {

// `st` is the name's own lstat().
Result unlinkName(const std::string& native, const struct stat& st) {
    // No write bit for anyone is this platform's read-only mark: such a file
    // is refused, as a read-only file is elsewhere, whoever asks. A link is
    // only a name and is removed whatever its target is.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        return Result::failure(EACCES);
    if (::unlink(native.c_str()) != 0)
        return Result::failure(errno);
    return Result::success();
}

} // namespace

Result deleteFile(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native)
        return Result::failure(ENOENT);
    struct stat st {};
    if (::lstat(native->c_str(), &st) != 0)
        return Result::failure(errno);
    return unlinkName(*native, st);
}

Result deleteExistingFile(std::u16string_view path) {
    const auto native = nativePath(path);
    struct stat st {};
    if (!native || native->empty() || ::lstat(native->c_str(), &st) != 0)
        return Result::failure(ENOENT);
    // Only a link needs a second look, at what it leads to.
    struct stat target = st;
    if (S_ISLNK(st.st_mode) && ::stat(native->c_str(), &target) != 0)
        return Result::failure(ENOENT);
    if (!S_ISREG(target.st_mode))
        return Result::failure(ENOENT);
    return unlinkName(*native, st);
}

#if defined(__linux__) && defined(O_TMPFILE)
Fd openInsideFolder(const std::string& folder) {
    return Fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
}
#else
Fd openInsideFolder(const std::string&) {
    return Fd();
}
#endif

#ifdef __linux__
bool onFuse(const std::string& path) {
    struct statfs st {};
    return ::statfs(path.c_str(), &st) == 0 && static_cast<long>(st.f_type) == kFuseMagic;
}
#else
bool onFuse(const std::string&) {
    return false;
}
#endif

#ifdef __linux__
int flushFileSystemOf(int fd) {
    return ::syncfs(fd) == 0 ? 0 : errno;
}
#else
int flushFileSystemOf(int fd) {
    ::sync(); // the copies' data; the folder's fsync makes their names durable
    return ::fsync(fd) == 0 ? 0 : errno;
}
#endif

Result flushFolder(std::u16string_view folder) {
    const auto native = nativePath(folder);
    if (!native)
        return Result::failure(ENOENT);
    Fd fd(::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() && errno != EACCES)
        return Result::failure(errno);
    if (!fd.valid())
        fd = openInsideFolder(*native);
    if (!fd.valid()) // sync() would reach it, but could not tell of a failure
        return Result::failure(EACCES);
    if (const int e = flushFileSystemOf(fd.get()))
        return Result::failure(e);
    if (const int e = fd.close())
        return Result::failure(e);
    return Result::success();
}

int syncFolder(const std::string& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    if (::fsync(fd.get()) != 0)
        return errno;
    return fd.close();
}

namespace {

// Every byte through `write`, which may take fewer and is asked again for
// the rest, also after a signal.
template <typename Write>
int writeEvery(std::string_view bytes, Write write) {
    for (off_t done = 0; !bytes.empty();) {
        const ssize_t n = write(bytes, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        done += n;
    }
    return 0;
}

} // namespace

int writeAll(int fd, std::string_view bytes) {
    return writeEvery(bytes, [fd](std::string_view rest, off_t) {
        return ::write(fd, rest.data(), rest.size());
    });
}

int writeAllAt(int fd, std::string_view bytes, off_t offset) {
    return writeEvery(bytes, [fd, offset](std::string_view rest, off_t done) {
        return ::pwrite(fd, rest.data(), rest.size(), offset + done);
    });
}

ErrorCode readAll(int fd, std::optional<std::uint64_t> sizeHint, Block<char>& bytes) {
    return readToEnd(
        sizeHint,
        [fd](char* into, std::size_t want, std::size_t& got) -> ErrorCode {
            for (;;) {
                const ssize_t n = ::read(fd, into, want);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return static_cast<ErrorCode>(errno);
                got = static_cast<std::size_t>(n);
                return 0;
            }
        },
        bytes);
}

Result readOpened(std::u16string_view path, ReadSource source, Block<char>& bytes) {
    const auto native = nativePath(path);
    if (!native)
        return Result::failure(ENOENT);
    // A disk file's open must not wait for a FIFO's writer (it is refused
    // below); a pipe's is meant to.
    const int wait = source == ReadSource::DiskFile ? O_NONBLOCK : 0;
    Fd fd(::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | wait));
    if (!fd.valid())
        return Result::failure(errno);
    std::optional<std::uint64_t> sizeHint;
    if (source == ReadSource::DiskFile) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            return Result::failure(errno);
        if (S_ISDIR(st.st_mode))
            return Result::failure(EISDIR);
        if (!S_ISREG(st.st_mode))
            return Result::failure(notRegularFileError());
        sizeHint = static_cast<std::uint64_t>(st.st_size);
    }
    Block<char> read;
    if (const ErrorCode e = readAll(fd.get(), sizeHint, read))
        return Result::failure(e);
    if (const int e = fd.close())
        return Result::failure(e);
    bytes = std::move(read);
    return Result::success();
}

std::optional<std::string> currentFolder() {
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

std::u16string fullPath(std::u16string_view path) {
    std::u16string result = absoluteByName(path, [] {
        const auto cwd = currentFolder();
        return cwd ? std::optional(text::fromUtf8(*cwd)) : std::nullopt;
    });
    if (!path.empty() && path.back() == u'/' && result.back() != u'/')
        result += u'/';
    return result;
}

namespace {

// strerror_r comes in two forms: XSI returns a status and fills the buffer,
// GNU returns the text (which may not be in the buffer).
[[maybe_unused]] const char* errorTextFrom(int status, const char* buffer) {
    return status == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* errorTextFrom(const char* text, const char*) {
    return text;
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
// glibc words numbers it does not know as "Unknown error N": no text of its own.
bool hasOwnText(int number) {
    return number == 0 || ::strerrorname_np(number) != nullptr;
}
#else
bool hasOwnText(int) {
    return true;
}
#endif

} // namespace

std::u16string systemErrorText(ErrorCode code) {
    if (code > static_cast<ErrorCode>(INT_MAX))
        return {};
    const int number = static_cast<int>(code);
    if (!hasOwnText(number))
        return {};
    char buffer[512] = {};
    const char* message = errorTextFrom(::strerror_r(number, buffer, sizeof buffer), buffer);
    if (message == nullptr)
        return {};
    return trimErrorText(text::fromUtf8(message));
}

} // namespace fennotra::fs
