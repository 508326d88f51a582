// POSIX: which file a path names, by device and inode number.
#include "fs/fs.h"
#include "fs/posix_internal.h"

#include <sys/stat.h>

#include <cerrno>

namespace fennotra::fs {

namespace {

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

PathIdentity identify(std::u16string_view path) {
    PathIdentity identity;
    const auto native = nativePath(path);
    if (!native || native->empty())
        return identity;
    struct stat st {};
    if (::lstat(native->c_str(), &st) != 0) {
        identity.absent = meansNotFound(static_cast<ErrorCode>(errno));
        return identity;
    }
    identity.name = identityOf(st);
    if (!S_ISLNK(st.st_mode)) {
        identity.target = identity.name;
        return identity;
    }
    if (::stat(native->c_str(), &st) == 0)
        identity.target = identityOf(st);
    return identity;
}

} // namespace fennotra::fs
