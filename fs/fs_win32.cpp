// Win32 backend of the file operations. Paths go to the W functions exactly as
// they come: no long-path prefix, no normalisation, no conversion (Windows
// paths are UTF-16 already).
#include "fs/fs.h"
#include "fs/temporary_journal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <algorithm>
#include <optional>
#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide strings are UTF-16");

namespace fennotra::fs {
namespace {

constexpr DWORD kFileNotFound = ERROR_FILE_NOT_FOUND;         // 2
constexpr DWORD kPathNotFound = ERROR_PATH_NOT_FOUND;         // 3
constexpr DWORD kInvalidName = ERROR_INVALID_NAME;            // 123
constexpr DWORD kSharingViolation = ERROR_SHARING_VIOLATION;  // 32
constexpr DWORD kReparsePoint = FILE_ATTRIBUTE_REPARSE_POINT; // 0x400
constexpr DWORD kDirectory = FILE_ATTRIBUTE_DIRECTORY;        // 0x10

// A NUL-terminated copy for the W functions. A path with a NUL inside would be
// cut short there and name some other file, so it is refused as an invalid name.
std::optional<std::u16string> terminated(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos)
        return std::nullopt;
    return std::u16string(path);
}

const wchar_t* wide(const std::u16string& path) {
    return reinterpret_cast<const wchar_t*>(path.c_str());
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid())
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

HANDLE openForReading(const std::u16string& path) {
    return ::CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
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
        return true;
    return ::GetLastError() == kSharingViolation;
}

} // namespace

bool fileExists(std::u16string_view path) {
    const auto name = terminated(path);
    if (!name)
        return false;
    const DWORD attributes = ::GetFileAttributesW(wide(*name));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == kFileNotFound || code == kPathNotFound || code == kInvalidName)
            return false;
        return existsByListing(*name);
    }
    if ((attributes & kReparsePoint) == 0)
        return (attributes & kDirectory) == 0;
    if ((attributes & kDirectory) != 0)
        return false;
    return linkTargetExists(*name);
}

std::u16string fileNamePart(std::u16string_view path) {
    // The forward slash separates too: Windows accepts it in paths, and a list
    // written with forward slashes must not put folder names into the copy's name.
    const auto last = path.find_last_of(u"\\:/");
    if (last == std::u16string_view::npos)
        return std::u16string(path);
    return std::u16string(path.substr(last + 1));
}

std::u16string withTrailingSeparator(std::u16string_view folder) {
    std::u16string result(folder);
    if (result.empty() || result.back() != u'\\')
        result.push_back(u'\\');
    return result;
}

Result copyNoOverwrite(std::u16string_view source, std::u16string_view destination,
                       const std::function<void()>& beforePublish) {
    const auto from = terminated(source);
    const auto to = terminated(destination);
    if (!from || !to)
        return Result::failure(kInvalidName);
    if (beforePublish)
        beforePublish(); // CopyFileW takes the name as it starts
    if (!::CopyFileW(wide(*from), wide(*to), /*bFailIfExists=*/TRUE))
        return Result::failure(::GetLastError());
    return Result::success();
}

Result deleteFile(std::u16string_view path) {
    const auto name = terminated(path);
    if (!name)
        return Result::failure(kInvalidName);
    if (::DeleteFileW(wide(*name)))
        return Result::success();
    const DWORD saved = ::GetLastError();
    // A symbolic link or junction to a folder is removed as a folder entry;
    // its target is left alone.
    const DWORD attributes = ::GetFileAttributesW(wide(*name));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kReparsePoint) != 0 &&
        (attributes & kDirectory) != 0) {
        if (::RemoveDirectoryW(wide(*name)))
            return Result::success();
        return Result::failure(::GetLastError());
    }
    ::SetLastError(saved);
    return Result::failure(saved);
}

Result flushFolder(std::u16string_view) {
    // CopyFileW has handed the data to the system; nothing more is asked here.
    return Result::success();
}

Result removeAbandonedTemporaries(std::u16string_view folder) {
    return journal::cleanUpAbandoned(folder);
}

Result readWholeFile(std::u16string_view path, Block<char>& bytes) {
    const auto name = terminated(path);
    if (!name)
        return Result::failure(kInvalidName);
    Handle file(openForReading(*name));
    if (!file.valid())
        return Result::failure(::GetLastError());
    // A pipe or a device (CON, COM1, NUL) may never end.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return Result::failure(notRegularFileError());

    // One byte past the reported size shows the end at once; a file that grows
    // or shrinks while it is read is read to its end all the same.
    constexpr std::size_t kReadStep = std::size_t{64} << 10;
    Block<char> content;
    LARGE_INTEGER size;
    const bool sized = ::GetFileSizeEx(file.get(), &size) && size.QuadPart >= 0;
    content.reserve(sized ? static_cast<std::size_t>(size.QuadPart) + 1 : kReadStep);
    for (;;) {
        if (content.size() == content.capacity())
            content.reserve(content.capacity() + (std::max)(kReadStep, content.capacity() / 2));
        // ReadFile takes a 32-bit length.
        const DWORD want =
            static_cast<DWORD>((std::min)(content.capacity() - content.size(), std::size_t{1} << 30));
        DWORD got = 0;
        if (!::ReadFile(file.get(), content.data() + content.size(), want, &got, nullptr))
            return Result::failure(::GetLastError());
        if (got == 0)
            break;
        content.resize(content.size() + got);
    }
    bytes = std::move(content);
    return Result::success();
}

std::u16string fullPath(std::u16string_view path) {
    const auto name = terminated(path);
    if (!name || name->empty())
        return std::u16string(path);
    std::u16string result(MAX_PATH, u'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(wide(*name), static_cast<DWORD>(result.size()),
                                                reinterpret_cast<wchar_t*>(result.data()), nullptr);
        if (length == 0)
            return std::u16string(path);
        if (length < result.size()) {
            result.resize(length);
            return result;
        }
        // Too small: `length` is the size needed, terminator included.
        result.resize(length);
    }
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
        text.assign(reinterpret_cast<const char16_t*>(buffer), length);
    ::LocalFree(buffer);
    return trimErrorText(text);
}

ErrorCode fileExistsError() {
    return ERROR_FILE_EXISTS;
}
ErrorCode accessDeniedError() {
    return ERROR_ACCESS_DENIED;
}

} // namespace fennotra::fs
