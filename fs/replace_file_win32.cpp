// Win32 backend of replaceFile: a temporary beside the target, moved over it.
#include "fs/fs.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <algorithm>
#include <random>
#include <string>
#include <windows.h>

namespace fennotra::fs {

namespace {

const wchar_t* wide(const std::u16string& path) {
    return reinterpret_cast<const wchar_t*>(path.c_str());
}

std::u16string folderOf(std::u16string_view path) {
    const std::size_t separator = path.find_last_of(u"\\/:");
    if (separator == std::u16string_view::npos)
        return u".";
    // "C:" and "\" keep their separator so they still name the root or drive.
    return std::u16string(path.substr(0, separator + 1));
}

// The temporary file: created new (never an existing name), removed when the
// save fails at any step after that.
class Temporary {
public:
    ~Temporary() {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
        if (!name_.empty())
            ::DeleteFileW(wide(name_));
    }

    DWORD create(std::u16string_view target) {
        std::random_device seed;
        std::mt19937 pick(seed());
        const char16_t digits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
        std::uniform_int_distribution<int> digit(0, 35);
        std::u16string stem = folderOf(target);
        if (stem.back() != u'\\' && stem.back() != u'/' && stem.back() != u':')
            stem += u'\\';
        stem += u".fennotra-save-";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::u16string name = stem;
            for (int i = 0; i < 8; ++i)
                name += digits[digit(pick)];
            handle_ = ::CreateFileW(wide(name), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE) {
                name_ = std::move(name);
                return 0;
            }
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return error;
        }
        return ERROR_FILE_EXISTS;
    }

    DWORD writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
            DWORD written = 0;
            if (!::WriteFile(handle_, bytes.data(), chunk, &written, nullptr))
                return ::GetLastError();
            bytes.remove_prefix(written);
        }
        return 0;
    }

    // The data on the medium and the handle closed.
    DWORD finish() {
        if (!::FlushFileBuffers(handle_))
            return ::GetLastError();
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) ? 0 : ::GetLastError();
    }

    DWORD moveOver(const std::u16string& target) {
        if (!::MoveFileExW(wide(name_), wide(target),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ::GetLastError();
        name_.clear();
        return 0;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::u16string name_;
};

} // namespace

Result replaceFile(std::u16string_view path, std::string_view bytes) {
    // A NUL would cut the name short and name another file.
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos)
        return Result::failure(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    const std::u16string target(path);
    // The move would replace a read-only file (Wine lets it); such a file is
    // one the user asked not to be written.
    const DWORD attributes = ::GetFileAttributesW(wide(target));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return Result::failure(ERROR_ACCESS_DENIED);
    Temporary temporary;
    if (const DWORD e = temporary.create(target))
        return Result::failure(e);
    if (const DWORD e = temporary.writeAll(bytes))
        return Result::failure(e);
    if (const DWORD e = temporary.finish())
        return Result::failure(e);
    if (const DWORD e = temporary.moveOver(target))
        return Result::failure(e);
    return Result::success();
}

} // namespace fennotra::fs
