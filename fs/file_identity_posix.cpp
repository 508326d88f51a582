// POSIX: which file a path names, by device and inode number.
#include "fs/fs.h"
#include "text/utf8.h"

#include <sys/stat.h>

namespace fennotra::fs {

namespace {

// The path's bytes as the other operations pass them to the kernel; nothing
// for a path no file can carry (empty, or with a NUL that would cut it short).
std::optional<std::string> kernelPath(std::u16string_view path) {
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos)
        return std::nullopt;
    return text::toUtf8KeepingBytes(path);
}

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

PathIdentity identify(std::u16string_view path) {
    PathIdentity identity;
    const auto native = kernelPath(path);
    if (!native)
        return identity;
    struct stat st {};
    if (::lstat(native->c_str(), &st) != 0)
        return identity;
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
