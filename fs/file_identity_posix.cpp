// POSIX: which file a path names, by device and inode number.
#include "fs/fs.h"
#include "fs/posix_internal.h"

#include <sys/stat.h>

#include <cerrno>

namespace fennotra::fs {

namespace {

// Looks at the path's own name first and asks a second time only for a symbolic link, turning each
// answer's device and inode number into an identity.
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
        // Only ENOENT sets this; after EACCES, say, the name may still exist, so absent stays
        // false.
        identity.absent = meansNotFound(static_cast<ErrorCode>(errno));
        return identity;
    }
    identity.name = identityOf(st);
    if (S_ISLNK(st.st_mode)) {
        // Overwrites the link's own record in st; a dangling link returns here with name set and
        // target empty.
        if (::stat(native->c_str(), &st) != 0)
            return identity;
        identity.target = identityOf(st);
    } else {
        identity.target = identity.name;
    }
    // For a link, st now describes its target, so a link to a 5-byte file gives 5, not the link's
    // own length.
    if (S_ISREG(st.st_mode))
        identity.targetSize = static_cast<std::uint64_t>(st.st_size);
    return identity;
}

} // namespace fennotra::fs
