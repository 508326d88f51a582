// POSIX backend of the file operations. Linux first; Linux-only fast paths sit
// under __linux__ with portable fallbacks beside them.
#include "fs/fs.h"
#include "fs/posix_copy_strategy.h"
#include "text/utf8.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fennotra::fs {

namespace {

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

// A name this copy created in the target folder; removed again unless kept.
// It is only removed while it still is the file we made.
class CreatedName {
public:
    CreatedName() = default;
    CreatedName(const CreatedName&) = delete;
    CreatedName& operator=(const CreatedName&) = delete;
    ~CreatedName() { remove(); }

    void arm(int folder, std::string name, int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return; // cannot tell it apart later; leave it rather than risk another file
        folder_ = folder;
        name_ = std::move(name);
        device_ = st.st_dev;
        inode_ = st.st_ino;
        armed_ = true;
    }
    void keep() { armed_ = false; }
    const std::string& name() const { return name_; }

    void remove() {
        if (!armed_)
            return;
        armed_ = false;
        const int saved = errno;
        struct stat st {};
        if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == device_ && st.st_ino == inode_)
            ::unlinkat(folder_, name_.c_str(), 0);
        errno = saved;
    }

private:
    int folder_ = -1;
    std::string name_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool armed_ = false;
};

// ---- copy --------------------------------------------------------------

using posix::CopyOptions;
using posix::DataPath;
using posix::Publish;

// The outcome of one way of publishing: done, failed with an errno, or the
// file system lacks the method, so the next one is tried.
struct Step {
    int error = 0;
    bool unsupported = false;

    static Step done() { return {}; }
    static Step failed(int e) { return {e, false}; }
    static Step lacking(int e) { return {e, true}; }
};

bool isOneOf(int e, std::initializer_list<int> codes) {
    for (int c : codes)
        if (e == c)
            return true;
    return false;
}

// The file system cannot hold these bits or times (vfat without "quiet", for
// example, or a FUSE file system that leaves them out and answers ENOSYS).
// The picture matters more than its metadata, so the copy goes on.
bool cannotHoldMetadata(int e) {
    return isOneOf(e, {EPERM, EOPNOTSUPP, ENOTSUP, ENOSYS});
}

// copy_file_range refused by the kernel or file system rather than failed:
// the same bytes can still go by read and write.
[[maybe_unused]] bool refusesFastCopy(int e) {
    return isOneOf(e, {EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, ENOTSUP, EPERM, EBADF});
}

bool lacksTmpFile(int e) {
    return isOneOf(e, {EOPNOTSUPP, ENOTSUP, EISDIR, EINVAL, ENOENT});
}
bool lacksHardLinks(int e) {
    return isOneOf(e, {EPERM, EOPNOTSUPP, ENOTSUP, ENOSYS});
}
[[maybe_unused]] bool lacksNoReplaceRename(int e) {
    return isOneOf(e, {EINVAL, ENOSYS, EOPNOTSUPP, ENOTSUP});
}

int copyByReadWrite(int in, int out, off_t offset) {
    constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
    const auto buffer = std::make_unique<char[]>(kBufferBytes);
    for (;;) {
        const ssize_t got = ::pread(in, buffer.get(), kBufferBytes, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(out, buffer.get() + put, got - put, offset + put);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            put += n;
        }
        offset += got;
    }
}

// Copies all of `in` from its start to `out`; 0 or the errno of the failing call.
int copyData(int in, int out, const CopyOptions& options) {
    off_t offset = 0;
#ifdef __linux__
    if (options.data == DataPath::Automatic) {
        for (;;) {
            off64_t inOffset = offset;
            off64_t outOffset = offset;
            const ssize_t n =
                ::copy_file_range(in, &inOffset, out, &outOffset, options.chunkBytes, 0);
            if (n > 0) {
                offset += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && !refusesFastCopy(errno))
                return errno;
            // Some file systems (proc, sys, some FUSE) report files as empty;
            // only a plain read tells whether the start really is the end.
            if (n == 0 && offset > 0)
                return 0;
            break;
        }
    }
#else
    (void)options;
#endif
    return copyByReadWrite(in, out, offset);
}

int keepMetadata(int out, const struct stat& source) {
    if (::fchmod(out, source.st_mode & 07777) != 0 && !cannotHoldMetadata(errno))
        return errno;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out, times) != 0 && !cannotHoldMetadata(errno))
        return errno;
    return 0;
}

// Data, then permission bits (a read-only mode does not stop an open
// descriptor), then times, which nothing after them changes.
int fill(int in, int out, const struct stat& source, const CopyOptions& options) {
    if (const int e = copyData(in, out, options))
        return e;
    return keepMetadata(out, source);
}

void announcePublish(const CopyOptions& options) {
    if (options.beforePublish)
        options.beforePublish();
}

// A hidden, unique name beside the destination. A stray one left by a killed
// process never blocks a later copy: every attempt draws a new name.
std::string hiddenName(const std::string& name) {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x =
        counter.fetch_add(1) ^ (static_cast<std::uint64_t>(::getpid()) << 40) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64 finaliser, so that neighbouring inputs give unrelated names.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;

    // A short prefix of the name keeps the whole within every NAME_MAX; it is
    // cut before a UTF-8 continuation byte so the name stays readable.
    std::size_t keep = std::min<std::size_t>(name.size(), 32);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    std::string result = "." + name.substr(0, keep) + std::string(posix::kTemporaryMark);
    constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 8; ++i, x /= 36)
        result.push_back(kDigits[x % 36]);
    return result;
}

Step createHidden(int folder, const std::string& name, Fd& out, CreatedName& created) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = hiddenName(name);
        const int fd = ::openat(folder, temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return Step::failed(errno);
        out = Fd(fd);
        created.arm(folder, std::move(temporary), fd);
        return Step::done();
    }
    return Step::failed(EEXIST);
}

#if defined(__linux__) && defined(O_TMPFILE)
// An anonymous file has no name until linked in, so a crash leaves nothing.
// Linking it by descriptor needs /proc (AT_EMPTY_PATH would need a
// capability); without /proc the method counts as missing before any data
// is written.
Step copyAnonymous(int in, const struct stat& source, int folder, const std::string& name,
                   const CopyOptions& options) {
    if (::access("/proc/self/fd", X_OK) != 0)
        return Step::lacking(errno);
    Fd out(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!out.valid())
        return lacksTmpFile(errno) ? Step::lacking(errno) : Step::failed(errno);
    if (const int e = fill(in, out.get(), source, options))
        return Step::failed(e);
    announcePublish(options);
    const std::string self = "/proc/self/fd/" + std::to_string(out.get());
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return Step::failed(errno);
    // Published; a late write error still makes the copy a failure, so the
    // name goes again.
    CreatedName published;
    published.arm(folder, name, out.get());
    if (const int e = out.close())
        return Step::failed(e);
    published.keep();
    return Step::done();
}
#endif

Step publishHidden(int folder, const std::string& temporary, const std::string& name,
                   Publish method, CreatedName& created) {
    if (method != Publish::HiddenRename) {
        // link() refuses an existing name; the temporary goes afterwards.
        if (::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0)
            return Step::done();
        if (method == Publish::HiddenLink || !lacksHardLinks(errno))
            return Step::failed(errno);
    }
#ifdef __linux__
    if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
        created.keep();
        return Step::done();
    }
    if (method == Publish::HiddenRename || !lacksNoReplaceRename(errno))
        return Step::failed(errno);
    return Step::lacking(errno);
#else
    (void)created;
    return method == Publish::HiddenRename ? Step::failed(ENOSYS) : Step::lacking(ENOSYS);
#endif
}

// The whole copy in a hidden temporary beside `name`, closed and ready to be
// published; `created` removes it again unless the caller keeps it.
Step writeHidden(int in, const struct stat& source, int folder, const std::string& name,
                 const CopyOptions& options, CreatedName& created) {
    Fd out;
    if (const Step s = createHidden(folder, name, out, created); s.error)
        return s;
    if (const int e = fill(in, out.get(), source, options))
        return Step::failed(e);
    if (const int e = out.close())
        return Step::failed(e);
    announcePublish(options);
    return Step::done();
}

Step copyHidden(int in, const struct stat& source, int folder, const std::string& name,
                const CopyOptions& options, Publish method) {
    CreatedName created;
    if (const Step s = writeHidden(in, source, folder, name, options, created); s.error)
        return s;
    return publishHidden(folder, created.name(), name, method, created);
}

// Last resort where nothing can publish without replacing (FAT through FUSE
// has no O_TMPFILE, no link() and no RENAME_NOREPLACE). The data still goes
// to a hidden temporary, so a crash while it is written leaves no short file
// under the real name. Only then is the name taken, with O_EXCL, which never
// replaces; the rename that follows replaces nothing but that empty file of
// our own.
Step copyExclusive(int in, const struct stat& source, int folder, const std::string& name,
                   const CopyOptions& options) {
    CreatedName temporary;
    if (const Step s = writeHidden(in, source, folder, name, options, temporary); s.error)
        return s;
    Fd reserved(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!reserved.valid())
        return Step::failed(errno);
    CreatedName placeholder;
    placeholder.arm(folder, name, reserved.get());
    if (const int e = reserved.close())
        return Step::failed(e);
    if (::renameat(folder, temporary.name().c_str(), folder, name.c_str()) != 0)
        return Step::failed(errno);
    temporary.keep();
    placeholder.keep();
    return Step::done();
}

Step copyInto(int in, const struct stat& source, int folder, const std::string& name,
              const CopyOptions& options) {
    const Publish method = options.publish;
    const bool automatic = method == Publish::Automatic;
    if (automatic || method == Publish::AnonymousFile) {
#if defined(__linux__) && defined(O_TMPFILE)
        const Step s = copyAnonymous(in, source, folder, name, options);
#else
        const Step s = Step::lacking(EOPNOTSUPP);
#endif
        if (!automatic || !s.unsupported)
            return s.unsupported ? Step::failed(s.error) : s;
    }
    if (automatic || method == Publish::HiddenLink || method == Publish::HiddenRename) {
        const Step s = copyHidden(in, source, folder, name, options, method);
        if (!automatic || !s.unsupported)
            return s;
    }
    return copyExclusive(in, source, folder, name, options);
}

// The folder part of `path` (up to its last '/') and the name after it.
std::pair<std::string, std::string> splitTarget(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

int notRegularError(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

} // namespace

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

Result posix::copyNoOverwrite(std::u16string_view source, std::u16string_view destination,
                              const CopyOptions& options) {
    const auto from = nativePath(source);
    if (!from)
        return Result::failure(ENOENT);
    const auto to = nativePath(destination);
    if (!to)
        return Result::failure(EINVAL);

    // Only regular files: a FIFO or device would block or never end. The check
    // is made again on the open descriptor, which O_NONBLOCK keeps from hanging.
    struct stat st {};
    if (::stat(from->c_str(), &st) != 0)
        return Result::failure(errno);
    if (!S_ISREG(st.st_mode))
        return Result::failure(notRegularError(st));
    Fd in(::open(from->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in.valid())
        return Result::failure(errno);
    if (::fstat(in.get(), &st) != 0)
        return Result::failure(errno);
    if (!S_ISREG(st.st_mode))
        return Result::failure(notRegularError(st));

    if (to->empty())
        return Result::failure(ENOENT);
    const auto [folderPath, name] = splitTarget(*to);
    if (name.empty())
        return Result::failure(EISDIR);
#ifdef O_PATH
    constexpr int kFolderAccess = O_PATH; // needs no read permission on the folder
#else
    constexpr int kFolderAccess = O_RDONLY;
#endif
    Fd folder(::open(folderPath.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return Result::failure(errno);

    // The common case of an existing destination is caught before any data
    // moves; one that appears later is refused by the publishing step.
    struct stat existing {};
    if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return Result::failure(EEXIST);
    if (errno != ENOENT)
        return Result::failure(errno);

    const Step s = copyInto(in.get(), st, folder.get(), name, options);
    return s.error ? Result::failure(s.error) : Result::success();
}

Result copyNoOverwrite(std::u16string_view source, std::u16string_view destination) {
    return posix::copyNoOverwrite(source, destination, posix::CopyOptions{});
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

Result flushFolder(std::u16string_view folder) {
    const auto native = nativePath(folder);
    if (!native)
        return Result::failure(ENOENT);
    Fd fd(::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return Result::failure(errno);
#ifdef __linux__
    if (::syncfs(fd.get()) != 0)
        return Result::failure(errno);
#else
    ::sync(); // the copies' data; the folder's fsync below makes their names durable
    if (::fsync(fd.get()) != 0)
        return Result::failure(errno);
#endif
    if (const int e = fd.close())
        return Result::failure(e);
    return Result::success();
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
        const ssize_t n = ::read(fd.get(), read.data() + read.size(), read.capacity() - read.size());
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
