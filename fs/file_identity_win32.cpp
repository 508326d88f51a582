// Windows: which file a path names, by volume serial number and file index.
#include "fs/fs.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <memory>
#include <windows.h>

namespace fennotra::fs {

namespace {

// Opened for attributes only, which takes no part in sharing checks, and with
// every sharing mode, so that a delete of the same file by another thread
// goes through as if nobody looked.
std::optional<FileIdentity> identityOf(const std::u16string& path, DWORD flags) {
    const HANDLE opened = ::CreateFileW(
        reinterpret_cast<const wchar_t*>(path.c_str()), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr); // backup semantics: folders open too
    if (opened == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::unique_ptr<void, decltype(&::CloseHandle)> closer(opened, &::CloseHandle);
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(opened, &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

} // namespace

PathIdentity identify(std::u16string_view path) {
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos)
        return {};
    const std::u16string terminated(path);
    PathIdentity identity;
    identity.name = identityOf(terminated, FILE_FLAG_OPEN_REPARSE_POINT);
    if (identity.name)
        identity.target = identityOf(terminated, 0);
    return identity;
}

} // namespace fennotra::fs
