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
#include <unistd.h>
#include <vector>

namespace fennotra::fs {

// Path rules of this platform: '/' is the only separator; a backslash or a
// colon is an ordinary file-name character.
constexpr char16_t kSeparator = u'/';

// The byte form of a path, or nothing when no file can carry that name: a NUL
// would cut the path short, and an unpaired surrogate that stands for no byte
// would turn into U+FFFD and name some other file. U+DC80..U+DCFF are the
// bytes that a list without a mark held where it was not UTF-8.
std::optional<std::string> nativePath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos)
        return std::nullopt;
    return text::toBytesExactly(path);
}

// ---- public operations -------------------------------------------------

bool fileExists(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native || native->empty())
        return false;
    struct stat st {};
    return ::stat(native->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::u16string fileNamePart(std::u16string_view path) {
    const std::size_t last = path.rfind(kSeparator);
    return std::u16string(last == std::u16string_view::npos ? path : path.substr(last + 1));
}

std::u16string withTrailingSeparator(std::u16string_view folder) {
    std::u16string result(folder);
    if (result.empty() || result.back() != kSeparator)
        result.push_back(kSeparator);
    return result;
}

Staged stageCopy(std::u16string_view source, std::u16string_view destination) {
    return posix::stageCopy(source, destination, {});
}

Result deleteFile(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native)
        return Result::failure(ENOENT);
    struct stat st {};
    if (::lstat(native->c_str(), &st) != 0)
        return Result::failure(errno);
    // No write bit for anyone is this platform's read-only mark: such a file
    // is refused, as a read-only file is elsewhere, whoever asks. A link is
    // only a name and is removed whatever its target is.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        return Result::failure(EACCES);
    if (::unlink(native->c_str()) != 0)
        return Result::failure(errno);
    return Result::success();
}

namespace {

// A folder that may be written but not read (a drop box, mode 0333 or 1733)
// cannot be opened; a file made in it for the moment, anonymous so that
// nothing is left, is on the same file system.
Fd openInsideFolder(const std::string& folder) {
#if defined(__linux__) && defined(O_TMPFILE)
    return Fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
#else
    (void)folder;
    return Fd();
#endif
}

// Writes out the file system that holds `fd`; 0 or the write-back error.
int flushFileSystemOf(int fd) {
#ifdef __linux__
    return ::syncfs(fd) == 0 ? 0 : errno;
#else
    ::sync(); // the copies' data; the folder's fsync makes their names durable
    return ::fsync(fd) == 0 ? 0 : errno;
#endif
}

} // namespace

Result flushFolder(std::u16string_view folder) {
    const auto native = nativePath(folder);
    if (!native)
        return Result::failure(ENOENT);
    Fd fd(::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() && errno != EACCES)
        return Result::failure(errno);
    if (!fd.valid())
        fd = openInsideFolder(*native);
    if (!fd.valid()) {
        // No way into the folder's file system: write out every one instead.
        ::sync();
        return Result::success();
    }
    if (const int e = flushFileSystemOf(fd.get()))
        return Result::failure(e);
    if (const int e = fd.close())
        return Result::failure(e);
    return Result::success();
}

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int writeAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return 0;
}

Result readWholeFile(std::u16string_view path, Block<char>& bytes) {
    constexpr std::size_t kReadStep = std::size_t{64} << 10;
    const auto native = nativePath(path);
    if (!native)
        return Result::failure(ENOENT);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    Fd fd(::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid())
        return Result::failure(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return Result::failure(errno);
    if (S_ISDIR(st.st_mode))
        return Result::failure(EISDIR);
    if (!S_ISREG(st.st_mode))
        return Result::failure(notRegularFileError());

    // One byte past the reported size shows the end at once; files that grow,
    // shrink or report no size (under /proc) are read to their end all the same.
    Block<char> read;
    read.reserve(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        if (read.size() == read.capacity())
            read.reserve(read.capacity() + std::max(kReadStep, read.capacity() / 2));
        const ssize_t n =
            ::read(fd.get(), read.data() + read.size(), read.capacity() - read.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Result::failure(errno);
        if (n == 0)
            break;
        read.resize(read.size() + static_cast<std::size_t>(n));
    }
    if (const int e = fd.close())
        return Result::failure(e);
    bytes = std::move(read);
    return Result::success();
}

namespace {

std::optional<std::u16string> currentFolder() {
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    return text::fromUtf8(buffer.data());
}

} // namespace

std::u16string fullPath(std::u16string_view path) {
    std::u16string joined;
    if (path.empty() || path.front() != kSeparator) {
        const auto cwd = currentFolder();
        if (!cwd)
            return std::u16string(path); // the current folder is gone: say what was given
        joined = *cwd + kSeparator;
    }
    joined += path;

    std::vector<std::u16string_view> parts;
    const std::u16string_view all = joined;
    for (std::size_t start = 0; start <= all.size();) {
        std::size_t end = all.find(kSeparator, start);
        if (end == std::u16string_view::npos)
            end = all.size();
        const std::u16string_view part = all.substr(start, end - start);
        if (part == u"..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        start = end + 1;
    }

    std::u16string result;
    for (const auto part : parts) {
        result += kSeparator;
        result += part;
    }
    if (result.empty() || (!path.empty() && path.back() == kSeparator))
        result += kSeparator;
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

} // namespace

std::u16string systemErrorText(ErrorCode code) {
    if (code > static_cast<ErrorCode>(INT_MAX))
        return {};
    const int number = static_cast<int>(code);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // glibc words numbers it does not know as "Unknown error N": no text of its own.
    if (number != 0 && ::strerrorname_np(number) == nullptr)
        return {};
#endif
    char buffer[512] = {};
    const char* message = errorTextFrom(::strerror_r(number, buffer, sizeof buffer), buffer);
    if (message == nullptr)
        return {};
    return trimErrorText(text::fromUtf8(message));
}

ErrorCode fileExistsError() {
    return EEXIST;
}
ErrorCode accessDeniedError() {
    return EACCES;
}

} // namespace fennotra::fs
