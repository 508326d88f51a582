// POSIX backend of replaceFile: a temporary beside the target, renamed over it.
#include "fs/fs.h"
#include "fs/posix_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fennotra::fs {

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file: created new (never an existing name), removed when the
// save fails at any step after that.
class Temporary {
public:
    ~Temporary() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.empty())
            ::unlink(name_.c_str());
    }

    // 0 or the errno. Mode 0666 lets the umask decide, as for a new file.
    int create(const std::string& target) {
        std::random_device seed;
        std::mt19937 pick(seed());
        const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::uniform_int_distribution<int> digit(0, 35);
        const std::string stem = folderOf(target) + "/.fennotra-save-";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = stem;
            for (int i = 0; i < 8; ++i)
                name += digits[digit(pick)];
            fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd_ >= 0) {
                name_ = std::move(name);
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return 0;
    }

    // The data on the medium and the descriptor closed; close() can report a
    // write error that the writes did not.
    int finish() {
        if (::fsync(fd_) != 0)
            return errno;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR)
            return errno;
        return 0;
    }

    int fd() const { return fd_; }

    int renameOver(const std::string& target) {
        if (::rename(name_.c_str(), target.c_str()) != 0)
            return errno;
        name_.clear();
        return 0;
    }

private:
    int fd_ = -1;
    std::string name_;
};

// The rename itself reaches the medium. A folder that cannot be opened for
// reading (a drop box) is left to the system's own write-back.
void flushFolderOf(const std::string& target) {
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    ::fsync(folder);
    ::close(folder);
}

} // namespace

Result replaceFile(std::u16string_view path, std::string_view bytes) {
    const auto target = nativePath(path);
    if (!target || target->empty())
        return Result::failure(target ? ENOENT : EINVAL);
    Temporary temporary;
    if (const int e = temporary.create(*target))
        return Result::failure(static_cast<ErrorCode>(e));
    struct stat existing {};
    if (::stat(target->c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(temporary.fd(), existing.st_mode & 07777) != 0)
        return Result::failure(static_cast<ErrorCode>(errno));
    if (const int e = temporary.writeAll(bytes))
        return Result::failure(static_cast<ErrorCode>(e));
    if (const int e = temporary.finish())
        return Result::failure(static_cast<ErrorCode>(e));
    if (const int e = temporary.renameOver(*target))
        return Result::failure(static_cast<ErrorCode>(e));
    flushFolderOf(*target);
    return Result::success();
}

} // namespace fennotra::fs
