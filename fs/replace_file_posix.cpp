// POSIX backend of replaceFile: a temporary beside the target, renamed over it.
#include "fs/fs.h"
#include "fs/posix_internal.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fennotra::fs {

namespace {

// The temporary file: created new (never an existing name), removed when the
// save fails at any step after that.
class Temporary {
public:
    // The descriptor closes first, then the name goes.
    ~Temporary() {
        fd_ = Fd();
        if (!name_.empty())
            ::unlink(name_.c_str());
    }

    // 0 or the errno. Mode 0666 lets the umask decide, as for a new file.
    int create(const std::string& target) {
        const std::string stem = folderPart(target) + std::string(kSaveMark);
        return makeUnderDrawnName(
            EEXIST, [&] { return stem + randomCharacters(8); },
            [&](std::string name) {
                fd_ = Fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                0666));
                if (!fd_.valid())
                    return errno;
                name_ = std::move(name);
                return 0;
            });
    }

    int writeAll(std::string_view bytes) { return fs::writeAll(fd_.get(), bytes); }

    // The data on the medium and the descriptor closed; close() can report a
    // write error that the writes did not.
    int finish() {
        if (::fsync(fd_.get()) != 0)
            return errno;
        return fd_.close();
    }

    int fd() const { return fd_.get(); }

    int renameOver(const std::string& target) {
        if (::rename(name_.c_str(), target.c_str()) != 0)
            return errno;
        name_.clear();
        return 0;
    }

private:
    Fd fd_;
    std::string name_;
};

// The file a path names, links followed to their end, even a dangling one's:
// saving over a link writes to what it names and keeps the link. A relative
// link is read from the folder it sits in.
int resolveLinks(std::string& path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1,
                         '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) >= link.size())
            return ENAMETOOLONG; // it changed while we read it
        if (n == 0)
            return ENOENT;
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : folderPart(path) + link;
    }
    return ELOOP;
}

// Where no temporary can be made beside it (a folder we may not write), the
// file itself is rewritten. Its room is claimed first where the file system
// allows, so that a full disk refuses before any byte of it changes.
int writeInPlace(const std::string& target, std::string_view bytes) {
    Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return errno;
    const auto size = static_cast<off_t>(bytes.size());
    int e = size > 0 ? ::posix_fallocate(fd.get(), 0, size) : 0;
    if (e == EINVAL || e == EOPNOTSUPP)
        e = 0;
    if (e == 0)
        e = writeAllAt(fd.get(), bytes, 0);
    if (e == 0 && ::ftruncate(fd.get(), size) != 0)
        e = errno;
    if (e == 0 && ::fsync(fd.get()) != 0)
        e = errno;
    const int closed = fd.close();
    return e != 0 ? e : closed;
}

} // namespace

Result replaceFile(std::u16string_view path, std::string_view bytes) {
    auto target = nativePath(path);
    if (!target || target->empty())
        return Result::failure(target ? ENOENT : EINVAL);
    if (const int e = resolveLinks(*target))
        return Result::failure(static_cast<ErrorCode>(e));
    // The rename would replace a file we may not write (its folder's
    // permission is all it asks for) and make it ours.
    struct stat existing {};
    const bool exists = ::stat(target->c_str(), &existing) == 0;
    if (exists && ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0)
        return Result::failure(static_cast<ErrorCode>(errno));
    Temporary temporary;
    if (const int e = temporary.create(*target)) {
        // A folder we may not write: the file we may write is written in place.
        if ((e == EACCES || e == EPERM) && exists && S_ISREG(existing.st_mode)) {
            const int w = writeInPlace(*target, bytes);
            return w ? Result::failure(static_cast<ErrorCode>(w)) : Result::success();
        }
        return Result::failure(static_cast<ErrorCode>(e));
    }
    if (exists && S_ISREG(existing.st_mode) &&
        ::fchmod(temporary.fd(), existing.st_mode & 07777) != 0)
        return Result::failure(static_cast<ErrorCode>(errno));
    if (const int e = temporary.writeAll(bytes))
        return Result::failure(static_cast<ErrorCode>(e));
    if (const int e = temporary.finish())
        return Result::failure(static_cast<ErrorCode>(e));
    if (const int e = temporary.renameOver(*target))
        return Result::failure(static_cast<ErrorCode>(e));
    // The rename itself reaches the medium. A folder that may not be read (a
    // drop box) cannot be opened: it is left to the system's own write-back.
    syncFolder(openableFolder(folderPart(*target)));
    return Result::success();
}

} // namespace fennotra::fs
