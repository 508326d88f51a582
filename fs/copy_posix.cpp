// The POSIX copy without overwrite (see posix_copy_strategy.h). The named
// files it makes in the target folder are recorded in the journal first
// (temporary_journal.h), so that a later run can remove them after a kill.
// Linux first; Linux-only calls sit under __linux__ with portable fallbacks
// beside them.
#include "fs/fs.h"
#include "fs/posix_copy_strategy.h"
#include "fs/posix_internal.h"
#include "fs/temporary_journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fennotra::fs::posix {

namespace {

// ---- named error checks -------------------------------------------------

bool isOneOf(int e, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), e) != codes.end();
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

// SEEK_DATA and SEEK_HOLE unknown to the file system: all of the file counts as data.
[[maybe_unused]] bool cannotFindHoles(int e) {
    return isOneOf(e, {EINVAL, ENOTSUP, EOPNOTSUPP, ENOSYS});
}

[[maybe_unused]] bool lacksTmpFile(int e) {
    return isOneOf(e, {EOPNOTSUPP, ENOTSUP, EISDIR, EINVAL, ENOENT});
}
bool lacksHardLinks(int e) {
    return isOneOf(e, {EPERM, EOPNOTSUPP, ENOTSUP, ENOSYS});
}
[[maybe_unused]] bool lacksNoReplaceRename(int e) {
    return isOneOf(e, {EINVAL, ENOSYS, EOPNOTSUPP, ENOTSUP});
}

// The outcome of one step: done, failed with an errno, or lacking: the file
// system does not support the method (also with an errno), so the next may be tried.
struct Step {
    int error = 0;
    bool unsupported = false;

    static Step done() { return {}; }
    static Step failed(int e) { return {e, false}; }
    static Step lacking(int e) { return {e, true}; }
};

// ---- the data -----------------------------------------------------------

void chunkWritten(const CopyOptions& options) {
    if (options.afterChunk)
        options.afterChunk();
}

// Copies in[offset, end) to the same place in `out` with copy_file_range,
// moving `offset` on. Stops early, without an error, where the kernel or the
// file system refuses or reports an end sooner (some file systems report
// files as shorter than they are): plain reads go on from there and tell.
int copyByKernel(int in, int out, off_t& offset, off_t end, const CopyOptions& options) {
#ifdef __linux__
    while (offset < end) {
        off64_t inOffset = offset;
        off64_t outOffset = offset;
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(end - offset), options.chunkBytes));
        const ssize_t n = ::copy_file_range(in, &inOffset, out, &outOffset, want, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refusesFastCopy(errno) ? 0 : errno;
        if (n == 0)
            return 0;
        offset += n;
        chunkWritten(options);
    }
#else
    (void)in, (void)out, (void)offset, (void)end, (void)options;
#endif
    return 0;
}

// Copies in[offset, end) to the same place in `out` by plain reads and
// writes, moving `offset` on; it stops short of `end` where the source ends.
int copyByReadWrite(int in, int out, off_t& offset, off_t end, const CopyOptions& options) {
    if (offset >= end)
        return 0;
    const std::size_t bufferBytes = std::min(std::size_t{1} << 20, options.chunkBytes);
    const auto buffer = std::make_unique_for_overwrite<char[]>(bufferBytes);
    while (offset < end) {
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(end - offset), bufferBytes));
        const ssize_t got = ::pread(in, buffer.get(), want, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (const int e = writeAllAt(out, {buffer.get(), static_cast<std::size_t>(got)}, offset))
            return e;
        offset += got;
        chunkWritten(options);
    }
    return 0;
}

int copySpan(int in, int out, off_t& offset, off_t end, const CopyOptions& options) {
    if (options.data == DataPath::Automatic)
        if (const int e = copyByKernel(in, out, offset, end, options))
            return e;
    return copyByReadWrite(in, out, offset, end, options);
}

struct Span {
    off_t begin;
    off_t end;
};

// A file that FAT through FUSE lets grow only by writing to its end.
bool refusesToGrow(int e) {
    return isOneOf(e, {EPERM, EOPNOTSUPP, ENOTSUP, EINVAL});
}

int writeZeros(int out, off_t from, off_t to) {
    const auto bufferBytes = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(to - from), std::size_t{1} << 20));
    const std::vector<char> zeros(bufferBytes);
    for (off_t at = from; at < to;) {
        const auto now = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(to - at), bufferBytes));
        if (const int e = writeAllAt(out, {zeros.data(), now}, at))
            return e;
        at += static_cast<off_t>(now);
    }
    return 0;
}

// Makes `out`, now `length` bytes long, `size` bytes long: with a hole where
// the file system can hold one, else with zeros written.
int growTo(int out, off_t length, off_t size) {
    if (::ftruncate(out, size) == 0)
        return 0;
    if (!refusesToGrow(errno))
        return errno;
    return writeZeros(out, length, size);
}

// The next stretch of data in `in` from `offset` on, cut at `end`; an empty
// span when only a hole is left.
int nextData(int in, off_t offset, off_t end, Span& span) {
    span = {offset, end};
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
    const off_t data = ::lseek(in, offset, SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
        span = {end, end};
        return 0;
    }
    if (data < 0)
        return cannotFindHoles(errno) ? 0 : errno;
    const off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0)
        return cannotFindHoles(errno) ? 0 : errno;
    span = {std::min(data, end), std::min(hole, end)};
#else
    (void)in;
#endif
    return 0;
}

// The copy is of the size read when it began; a source that no longer
// reaches it was cut short meanwhile, and a short or padded copy would pass
// for a whole one.
int sourceChanged() {
    return static_cast<int>(sourceChangedError());
}

// A cut inside a hole reads like the hole itself: only the size tells.
int checkStillReaches(int in, off_t size) {
    struct stat now {};
    if (::fstat(in, &now) != 0)
        return errno;
    return now.st_size < size ? sourceChanged() : 0;
}

// Copies the first `size` bytes of `in`, the size it had when the copy began,
// so a file that grows meanwhile is not chased; one that ends sooner fails.
// Holes are skipped, so a sparse file stays sparse where the target file
// system can hold holes (copy_file_range alone keeps them on some file
// systems only). A file that reports no size (files under /proc) is read to
// its end.
int copyData(int in, int out, off_t size, const CopyOptions& options) {
    if (size == 0) {
        off_t offset = 0;
        return copySpan(in, out, offset, std::numeric_limits<off_t>::max(), options);
    }
    off_t length = 0; // of the copy so far
    for (off_t offset = 0; offset < size;) {
        Span span{};
        if (const int e = nextData(in, offset, size, span))
            return e;
        if (span.begin == span.end)
            break;
        if (span.begin > length)
            if (const int e = growTo(out, length, span.begin))
                return e;
        off_t at = span.begin;
        if (const int e = copySpan(in, out, at, span.end, options))
            return e;
        if (at < span.end)
            return sourceChanged();
        length = offset = span.end;
    }
    if (const int e = checkStillReaches(in, size))
        return e;
    return length < size ? growTo(out, length, size) : 0; // a hole at the end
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
// descriptor), then times, which nothing after them changes. `source` was
// read before the data, so size and time belong to the same moment.
int fill(int in, int out, const struct stat& source, const CopyOptions& options) {
    if (const int e = copyData(in, out, source.st_size, options))
        return e;
    return keepMetadata(out, source);
}

// ---- the temporary ------------------------------------------------------

// A name this copy created in the target folder; removed again unless kept.
// It is only removed while it still is the file we made.
class CreatedName {
public:
    CreatedName() = default;
    CreatedName(const CreatedName&) = delete;
    CreatedName& operator=(const CreatedName&) = delete;
    ~CreatedName() { remove(); }

    // 0, or the errno when the file cannot be told apart from another later.
    int arm(int folder, std::string name, int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return errno;
        folder_ = folder;
        name_ = std::move(name);
        device_ = st.st_dev;
        inode_ = st.st_ino;
        armed_ = true;
        return 0;
    }
    void keep() { armed_ = false; }
    const std::string& name() const { return name_; }
    FileIdentity identity() const {
        return {static_cast<std::uint64_t>(device_), static_cast<std::uint64_t>(inode_)};
    }

private:
    void remove() {
        if (!armed_)
            return;
        const int saved = errno;
        struct stat st {};
        if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == device_ && st.st_ino == inode_)
            ::unlinkat(folder_, name_.c_str(), 0);
        errno = saved;
    }

    int folder_ = -1;
    std::string name_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool armed_ = false;
};

// The one file the copy's data goes to. `file` stays open until the copy is
// published or given up: an anonymous file is linked in by it. Members are
// destroyed in reverse order: the hidden name goes first, the journal's record
// of it last. An anonymous file leaves nothing after a kill and gets no record.
struct Temporary {
    std::unique_ptr<journal::Record> record; // none for an anonymous file, or without a journal
    Fd file;
    CreatedName hidden; // not armed for an anonymous file
    bool anonymous = false;
};

// A hidden, unique name beside the destination: "." + a prefix of the name +
// kTemporaryMark + 8 random characters. Every attempt draws a new name.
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
    std::string result = "." + name.substr(0, keep) + std::string(kTemporaryMark);
    constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 8; ++i, x /= 36)
        result.push_back(kDigits[x % 36]);
    return result;
}

// The hidden temporary is recorded in the journal before it is created and
// its identity right after, so that only the file made here can be taken for
// it after a kill, whoever else uses names of the same form.
Step createHidden(int folder, const std::string& folderPath, const std::string& name,
                  Temporary& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = hiddenName(name);
        auto record = journal::Record::begin(folderPath, hidden);
        Fd file(::openat(folder, hidden.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file.valid() && errno == EEXIST)
            continue; // the record goes with this attempt
        if (!file.valid())
            return Step::failed(errno);
        if (const int e = temporary.hidden.arm(folder, std::move(hidden), file.get()))
            return Step::failed(e);
        if (record)
            record->created(temporary.hidden.identity());
        temporary.record = std::move(record);
        temporary.file = std::move(file);
        return Step::done();
    }
    return Step::failed(EEXIST);
}

#if defined(__linux__) && defined(O_TMPFILE)
// Linking an anonymous file in by descriptor goes through /proc (AT_EMPTY_PATH
// would need a capability); whether /proc is there does not change while we run.
bool canLinkByDescriptor() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// An anonymous file has no name until linked in, so a crash leaves nothing.
Step openAnonymous(int folder, Temporary& temporary) {
    if (!canLinkByDescriptor())
        return Step::lacking(ENOENT);
    Fd file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.valid())
        return lacksTmpFile(errno) ? Step::lacking(errno) : Step::failed(errno);
    temporary.file = std::move(file);
    temporary.anonymous = true;
    return Step::done();
}

// linkat() refuses an existing name.
Step linkAnonymous(Temporary& temporary, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(temporary.file.get());
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return Step::failed(errno);
    return Step::done();
}
#else
Step openAnonymous(int, Temporary&) {
    return Step::lacking(EOPNOTSUPP);
}
Step linkAnonymous(Temporary&, int, const std::string&) {
    return Step::failed(EOPNOTSUPP);
}
#endif

bool allows(Publish wanted, Publish method) {
    return wanted == Publish::Automatic || wanted == method;
}

Step createTemporary(int folder, const std::string& folderPath, const std::string& name,
                     Publish wanted, Temporary& temporary) {
    if (allows(wanted, Publish::AnonymousFile)) {
        const Step s = openAnonymous(folder, temporary);
        if (!s.unsupported || wanted == Publish::AnonymousFile)
            return s;
    }
    return createHidden(folder, folderPath, name, temporary);
}

// Some file systems (NFS, FUSE) report the data's last write errors only at
// close(). Closing a second descriptor of the same open file reports them
// too, without letting go of the temporary before it is published.
int closeAfterWriting(Fd& file) {
    Fd kept(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!kept.valid())
        return errno;
    if (const int e = file.close())
        return e;
    file = std::move(kept);
    return 0;
}

// Asks the kernel to start writing the finished copy out now, without waiting
// for it, so the disk works while later files are copied and the run's final
// flush finds little left. Only a hint: its failure changes nothing, since the
// final flush reports what did not reach the disk.
void startWriteBack(int file) {
#ifdef __linux__
    ::sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
}

// ---- publishing a hidden temporary ----------------------------------------

// link() refuses an existing name; the hidden name goes with the temporary.
Step linkHidden(Temporary& temporary, int folder, const std::string& name) {
    const std::string& hidden = temporary.hidden.name();
    if (::linkat(folder, hidden.c_str(), folder, name.c_str(), 0) == 0)
        return Step::done();
    return lacksHardLinks(errno) ? Step::lacking(errno) : Step::failed(errno);
}

Step renameNoReplace(Temporary& temporary, int folder, const std::string& name) {
#ifdef __linux__
    const std::string& hidden = temporary.hidden.name();
    if (::renameat2(folder, hidden.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
        temporary.hidden.keep();
        return Step::done();
    }
    return lacksNoReplaceRename(errno) ? Step::lacking(errno) : Step::failed(errno);
#else
    (void)temporary, (void)folder, (void)name;
    return Step::lacking(ENOSYS);
#endif
}

// Last resort where nothing can publish without replacing (FAT and exFAT
// through FUSE have no O_TMPFILE, no link() and no RENAME_NOREPLACE): the name
// is taken with O_EXCL, which never replaces, and the complete temporary is
// renamed over that empty file of our own. A kill in between leaves the empty
// file under the final name; the journal names it (on the disk before it
// exists), so the next run's clean-up removes it and that file is copied anew.
Step reserveNameThenRename(Temporary& temporary, int folder, const std::string& name) {
    if (temporary.record)
        temporary.record->reserving(name);
    Fd reserved(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!reserved.valid())
        return Step::failed(errno);
    CreatedName placeholder;
    if (const int e = placeholder.arm(folder, name, reserved.get()))
        return Step::failed(e); // the empty name stays: it cannot be told from another file
    if (temporary.record)
        temporary.record->placeholder(name, placeholder.identity());
    if (const int e = reserved.close())
        return Step::failed(e);
    if (::renameat(folder, temporary.hidden.name().c_str(), folder, name.c_str()) != 0)
        return Step::failed(errno);
    temporary.hidden.keep();
    placeholder.keep();
    return Step::done();
}

using PublishStep = Step (*)(Temporary&, int folder, const std::string& name);

// The ways to give a hidden temporary the destination name, safest first.
constexpr std::pair<Publish, PublishStep> kHiddenPublishing[] = {
    {Publish::HiddenLink, linkHidden},
    {Publish::HiddenRename, renameNoReplace},
    {Publish::ExclusiveCreate, reserveNameThenRename},
};

Step publishHidden(Temporary& temporary, int folder, const std::string& name, Publish wanted) {
    Step last = Step::lacking(ENOTSUP);
    for (const auto& [method, publish] : kHiddenPublishing) {
        if (!allows(wanted, method))
            continue;
        last = publish(temporary, folder, name);
        if (!last.unsupported)
            return last;
    }
    return last;
}

// The data once into one temporary, then the name.
Step copyInto(int in, const struct stat& source, int folder, const std::string& folderPath,
              const std::string& name, const CopyOptions& options) {
    Temporary temporary;
    if (const Step s = createTemporary(folder, folderPath, name, options.publish, temporary);
        s.error)
        return s;
    if (const int e = fill(in, temporary.file.get(), source, options))
        return Step::failed(e);
    if (const int e = closeAfterWriting(temporary.file))
        return Step::failed(e);
    if (options.startWriteBack)
        startWriteBack(temporary.file.get());
    if (options.beforePublish)
        options.beforePublish();
    if (temporary.anonymous)
        return linkAnonymous(temporary, folder, name);
    return publishHidden(temporary, folder, name, options.publish);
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

// Only regular files: a FIFO or device would block or never end. The check
// is made again on the open descriptor, which O_NONBLOCK keeps from hanging;
// `source` is read there, before any data.
Step openSource(const std::string& path, Fd& in, struct stat& source) {
    if (::stat(path.c_str(), &source) != 0)
        return Step::failed(errno);
    if (!S_ISREG(source.st_mode))
        return Step::failed(notRegularError(source));
    in = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in.valid())
        return Step::failed(errno);
    if (::fstat(in.get(), &source) != 0)
        return Step::failed(errno);
    if (!S_ISREG(source.st_mode))
        return Step::failed(notRegularError(source));
    return Step::done();
}

} // namespace

Result copyNoOverwrite(std::u16string_view source, std::u16string_view destination,
                       const CopyOptions& options) {
    const auto from = nativePath(source);
    if (!from)
        return Result::failure(ENOENT);
    const auto to = nativePath(destination);
    if (!to)
        return Result::failure(EINVAL);
    Fd in;
    struct stat st {};
    if (const Step s = openSource(*from, in, st); s.error)
        return Result::failure(s.error);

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
    // moves; one that appears later is refused when the name is taken.
    struct stat existing {};
    if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return Result::failure(EEXIST);
    if (errno != ENOENT)
        return Result::failure(errno);

    const Step s = copyInto(in.get(), st, folder.get(), folderPath, name, options);
    return s.error ? Result::failure(s.error) : Result::success();
}

} // namespace fennotra::fs::posix

namespace fennotra::fs {

Result removeAbandonedTemporaries(std::u16string_view folder) {
    return journal::cleanUpAbandoned(folder);
}

} // namespace fennotra::fs
