// Windows: which file a path names, by volume serial number and file index.
#include "fs/fs.h"
#include "fs/win32_internal.h"

namespace fennotra::fs {

namespace {

// Opened for attributes only, which takes no part in sharing checks, and with
// every sharing mode, so that a delete of the same file by another thread
// goes through as if nobody looked.
std::optional<FileIdentity> identityOf(const std::u16string& path, DWORD flags,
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
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

} // namespace

PathIdentity identify(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native || native->empty())
        return {};
    PathIdentity identity;
    identity.name = identityOf(*native, FILE_FLAG_OPEN_REPARSE_POINT, &identity.absent);
    if (identity.name)
        identity.target = identityOf(*native, 0);
    return identity;
}

} // namespace fennotra::fs
