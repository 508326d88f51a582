// Windows: which file a path names, by volume serial number and file index.
#include "fs/fs.h"
#include "fs/win32_internal.h"

namespace fennotra::fs {

namespace {

// Opened for attributes only, which takes no part in sharing checks, and with
// every sharing mode, so that a delete of the same file by another thread
// goes through as if nobody looked.
std::optional<BY_HANDLE_FILE_INFORMATION> infoOf(const std::u16string& path, DWORD flags,
                                                 bool* absent = nullptr) {
    const Handle opened(::CreateFileW(wide(path), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags,
                                      nullptr)); // backup semantics: folders open too
    if (!opened.valid()) {
        if (absent)
            *absent = meansNotFound(::GetLastError());
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(opened.get(), &info))
        return std::nullopt;
    return info;
}

} // namespace

PathIdentity identify(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native || native->empty())
        return {};
    PathIdentity identity;
    const auto name = infoOf(*native, FILE_FLAG_OPEN_REPARSE_POINT, &identity.absent);
    if (!name)
        return identity;
    identity.name = identityOf(*name);
    const auto target = infoOf(*native, 0);
    if (!target)
        return identity;
    identity.target = identityOf(*target);
    // fileSize()'s meaning: the name's own record, anything but a folder.
    if ((name->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        identity.targetSize =
            (static_cast<std::uint64_t>(name->nFileSizeHigh) << 32) | name->nFileSizeLow;
    return identity;
}

} // namespace fennotra::fs
