// The POSIX copy without overwrite (see posix_copy_strategy.h), as one
// sequence: the source, the target folder, the data into one temporary, then
// the name. Its pieces are in copy_parts_posix.h.
#include "fs/copy_parts_posix.h"
#include "fs/fs.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fennotra::fs::posix {

namespace {

using namespace detail;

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
    return publishTemporary(temporary, folder, name, options.publish);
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
