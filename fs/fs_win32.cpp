// Win32 backend of the file operations: paths, existence, deletes that never
// reach through a link, reads and the system's error texts (the copy:
// copy_win32.cpp). Paths go to the W functions as they come (Windows paths
// are UTF-16 already); only a copy's destination follows its source into the
// long-path (\\?\) form.
#include "fs/fs.h"
#include "fs/win32_internal.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace fennotra::fs {

// A NUL-terminated copy for the W functions. A path with a NUL inside would be
// cut short there and name some other file, so it is refused as an invalid name.
std::optional<NativeString> nativePath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos)
        return std::nullopt;
    return std::u16string(path);
}

bool isLongForm(std::u16string_view path) {
    return path.starts_with(u"\\\\?\\");
}

bool namesDevice(const std::u16string& path) {
    if (isLongForm(path) || path.starts_with(u"\\\\.\\"))
        return false;
    return fullPath(path).starts_with(u"\\\\.\\");
}

DWORD createNewFile(const std::u16string& path, DWORD access, DWORD flagsAndAttributes,
                    Handle& file) {
    file = Handle(
        ::CreateFileW(wide(path), access, 0, nullptr, CREATE_NEW, flagsAndAttributes, nullptr));
    if (file.valid())
        return 0;
    const DWORD error = ::GetLastError();
    return error == ERROR_ALREADY_EXISTS ? kNameTaken : error;
}

bool sameText(std::u16string_view a, std::u16string_view b) {
    return ::CompareStringOrdinal(wide(a), static_cast<int>(a.size()), wide(b),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

namespace {

constexpr DWORD kFileNotFound = ERROR_FILE_NOT_FOUND;         // 2
constexpr DWORD kPathNotFound = ERROR_PATH_NOT_FOUND;         // 3
constexpr DWORD kInvalidName = ERROR_INVALID_NAME;            // 123
constexpr DWORD kSharingViolation = ERROR_SHARING_VIOLATION;  // 32
constexpr DWORD kReparsePoint = FILE_ATTRIBUTE_REPARSE_POINT; // 0x400
constexpr DWORD kDirectory = FILE_ATTRIBUTE_DIRECTORY;        // 0x10
constexpr DWORD kAllSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openForReading(const std::u16string& path) {
    return ::CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
}

// Only a disk file is a file here: a pipe, a console or a device that opens
// under a file's name (its data would go nowhere, or never end) is not. An open
// for no access at all reads no data and meets no sharing rules.
bool opensAsDiskFile(const std::u16string& path) {
    Handle file(::CreateFileW(wide(path), 0, kAllSharing, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        return code != kFileNotFound && code != kPathNotFound && code != kInvalidName;
    }
    return ::GetFileType(file.get()) == FILE_TYPE_DISK;
}

// Attributes could not be read for a reason other than absence (access denied,
// sharing violation): the folder listing may still tell what the path is.
bool existsByListing(const std::u16string& path) {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(wide(path), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(search);
    return (found.dwFileAttributes & kDirectory) == 0;
}

// A link to a file counts only when its target can be reached. A target that
// another process holds without read sharing is there all the same.
bool linkTargetExists(const std::u16string& path) {
    Handle file(openForReading(path));
    if (file.valid())
        return ::GetFileType(file.get()) == FILE_TYPE_DISK;
    return ::GetLastError() == kSharingViolation;
}

} // namespace

bool fileExists(std::u16string_view path) {
    const auto name = nativePath(path);
    if (!name || name->empty() || namesDevice(*name))
        return false;
    const DWORD attributes = ::GetFileAttributesW(wide(*name));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == kFileNotFound || code == kPathNotFound || code == kInvalidName)
            return false;
        return existsByListing(*name);
    }
    if ((attributes & kReparsePoint) == 0)
        return (attributes & kDirectory) == 0 && opensAsDiskFile(*name);
    if ((attributes & kDirectory) != 0)
        return false;
    return linkTargetExists(*name);
}

namespace {

// The attributes and size of what a path names, read without opening it.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> attributesOf(std::u16string_view path) {
    const auto name = nativePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!name || name->empty() ||
        !::GetFileAttributesExW(wide(*name), GetFileExInfoStandard, &data))
        return std::nullopt;
    return data;
}

} // namespace

bool isFolder(std::u16string_view path) {
    const auto name = nativePath(path);
    if (!name)
        return false;
    const DWORD attributes = ::GetFileAttributesW(wide(*name));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kDirectory) != 0;
}

bool isPipe(std::u16string_view) {
    return false;
}

std::optional<std::uint64_t> fileSize(std::u16string_view path) {
    const auto data = attributesOf(path);
    if (!data || (data->dwFileAttributes & kDirectory) != 0)
        return std::nullopt;
    return (static_cast<std::uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
}

std::optional<FreeSpace> freeSpace(std::u16string_view folder) {
    const auto name = nativePath(folder);
    if (!name)
        return std::nullopt;
    ULARGE_INTEGER available{};
    std::u16string volume(MAX_PATH + 1, u'\0');
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!::GetDiskFreeSpaceExW(wide(*name), &available, nullptr, nullptr) ||
        !::GetVolumePathNameW(wide(*name), wide(volume), MAX_PATH + 1) ||
        !::GetDiskFreeSpaceW(wide(volume), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                             &clusters))
        return std::nullopt;
    return FreeSpace{available.QuadPart, std::uint64_t{sectorsPerCluster} * bytesPerSector};
}

bool meansNotFound(ErrorCode code) {
    return code == kFileNotFound || code == kPathNotFound;
}

namespace {

// The path of the file or folder a handle has open, as the system resolves it
// (links followed, the spelling on the disk); empty where it cannot tell.
std::u16string finalPathOf(HANDLE file) {
    return textOfNeededLength([file](wchar_t* buffer, DWORD size) {
               return ::GetFinalPathNameByHandleW(file, buffer, size,
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
           })
        .value_or(u"");
}

Handle openForAttributes(const std::u16string& path, DWORD flags) {
    return Handle(::CreateFileW(wide(path), FILE_READ_ATTRIBUTES, kAllSharing, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

bool hasWildcard(std::u16string_view name) {
    return name.find_first_of(u"*?") != std::u16string_view::npos;
}

// The folder's entry that a name finds, as the folder spells it.
std::optional<WIN32_FIND_DATAW> entryOf(const std::u16string& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(wide(path), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::nullopt;
    ::FindClose(search);
    return found;
}

// Whether deleting `path` might remove some other file than the one the name
// stands for, so that the delete must be refused. Wine shows a Unix symbolic
// link as a plain file and follows it in every delete; its final path is the
// target's. The system also looks names up without case (a link X.JPG beside
// x.jpg on a disk that tells them apart) and trims a trailing dot or space
// ("t.jpg." opens t.jpg). So the name as written must be the folder's entry
// (its long or short name), that entry must be the name the file opens under,
// and the folder written must be the one the file is in. Folders are compared
// by their final paths, not by identity: under Wine two tmpfs mounts' roots
// both show volume serial 0 and file index 1. True where it cannot be told
// once the file opened: refused rather than assumed.
// `entryName` gets the entry's name where it was found.
bool mayDeleteAnother(const std::u16string& path, std::u16string& entryName) {
    Handle file = openForAttributes(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file.valid())
        return false; // the delete gives the system's own error
    const std::u16string final = finalPathOf(file.get());
    if (final.empty())
        return false; // no final path to compare (some network drives)
    const std::u16string written = fileNamePart(path);
    const std::u16string finalFolder = folderPart(final);
    const std::u16string_view finalName = std::u16string_view(final).substr(finalFolder.size());
    const auto entry = hasWildcard(written) ? std::nullopt : entryOf(path);
    if (!entry)
        return true;
    entryName = text::fromWide(entry->cFileName);
    const std::u16string shortName = text::fromWide(entry->cAlternateFileName);
    if (!sameText(written, entryName) && (shortName.empty() || !sameText(written, shortName)))
        return true; // the system trimmed the name, or found another
    if (entryName != finalName)
        return true; // a link, told apart from its target by case alone or by name
    Handle folder = openForAttributes(openableFolder(folderPart(path)), 0);
    const std::u16string folderFinal = folder.valid() ? finalPathOf(folder.get()) : u"";
    return folderFinal.empty() || withTrailingSeparator(folderFinal) != finalFolder;
}

// A delete that the system calls done while the name stays (Wine, where the
// folder or the mount may not be written): one look says which. A name that
// still shows as the entry deleted (not another one of its case) was not deleted.
bool stillThere(const std::u16string& path, const std::u16string& entryName) {
    if (::GetFileAttributesW(wide(path)) == INVALID_FILE_ATTRIBUTES)
        return false; // gone, or pending deletion while others hold it open
    const auto entry = entryOf(path);
    if (!entry)
        return false;
    const std::u16string seen = text::fromWide(entry->cFileName);
    return entryName.empty() ? sameText(seen, fileNamePart(path)) : seen == entryName;
}

// Removes the link itself: opened as the reparse point, not as its target.
Result deleteLink(const std::u16string& path) {
    Handle link(::CreateFileW(wide(path), DELETE, kAllSharing, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link.valid())
        return Result::failure(::GetLastError());
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(link.get(), FileDispositionInfo, &disposition,
                                      sizeof disposition))
        return Result::failure(::GetLastError());
    return Result::success();
}

} // namespace

Result deleteFile(std::u16string_view path) {
    const auto name = nativePath(path);
    if (!name)
        return Result::failure(kInvalidName);
    const DWORD attributes = ::GetFileAttributesW(wide(*name));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kReparsePoint) != 0) {
        // A symbolic link or junction goes; its target is left alone.
        if ((attributes & kDirectory) != 0) {
            if (::RemoveDirectoryW(wide(*name)))
                return Result::success();
            return Result::failure(::GetLastError());
        }
        return deleteLink(*name);
    }
    // A link the system shows as a plain file would be followed to its target,
    // an unlisted file: refused rather than removing the wrong file.
    std::u16string entryName;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kDirectory) == 0 &&
        mayDeleteAnother(*name, entryName)) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return Result::failure(ERROR_NOT_SUPPORTED);
    }
    if (!::DeleteFileW(wide(*name)))
        return Result::failure(::GetLastError());
    if (stillThere(*name, entryName)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return Result::failure(ERROR_ACCESS_DENIED);
    }
    return Result::success();
}

Result deleteExistingFile(std::u16string_view path) {
    if (!fileExists(path))
        return Result::failure(kFileNotFound);
    return deleteFile(path);
}

ErrorCode readAll(HANDLE file, std::optional<std::uint64_t> sizeHint, Block<char>& bytes) {
    return readToEnd(
        sizeHint,
        [file](char* into, std::size_t want, std::size_t& got) -> ErrorCode {
            // ReadFile takes a 32-bit length.
            const auto asked = static_cast<DWORD>((std::min)(want, std::size_t{1} << 30));
            DWORD read = 0;
            if (!::ReadFile(file, into, asked, &read, nullptr))
                return ::GetLastError();
            got = read;
            return 0;
        },
        bytes);
}

Result readOpened(std::u16string_view path, ReadSource source, Block<char>& bytes) {
    const auto name = nativePath(path);
    if (!name)
        return Result::failure(kInvalidName);
    Handle file(openForReading(*name));
    if (!file.valid())
        return Result::failure(::GetLastError());
    std::optional<std::uint64_t> sizeHint;
    if (source == ReadSource::DiskFile) {
        // A pipe or a device (CON, COM1, NUL) may never end.
        if (::GetFileType(file.get()) != FILE_TYPE_DISK)
            return Result::failure(notRegularFileError());
        LARGE_INTEGER size;
        if (::GetFileSizeEx(file.get(), &size) && size.QuadPart >= 0)
            sizeHint = static_cast<std::uint64_t>(size.QuadPart);
    }
    if (const ErrorCode e = readAll(file.get(), sizeHint, bytes))
        return Result::failure(e);
    return Result::success();
}

std::u16string fullPath(std::u16string_view path) {
    const auto name = nativePath(path);
    if (!name || name->empty())
        return std::u16string(path);
    return textOfNeededLength([&](wchar_t* buffer, DWORD size) {
               return ::GetFullPathNameW(wide(*name), size, buffer, nullptr);
           })
        .value_or(std::u16string(path));
}

std::u16string systemErrorText(ErrorCode code) {
    constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                             FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    static_assert(kFlags == 0x3300);
    wchar_t* buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(kFlags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text;
    if (length != 0 && buffer != nullptr)
        text = text::fromWide(buffer, length);
    ::LocalFree(buffer);
    return trimErrorText(text);
}

} // namespace fennotra::fs
