// What the Win32 sources of fs/ share besides fs_internal.h: a handle that
// closes itself, the exclusive create under a drawn name, the calls that
// answer with the length they need, names compared without case, the
// long-path and device names, and the read to the end. Not part of the
// interface.
#pragma once

#include "fs/fs_internal.h"
#include "text/wide.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <windows.h>

namespace fennotra::fs {

using text::wide;

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

    // True, or false with the system's error code to read.
    bool close() {
        if (!valid())
            return true;
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

// An exclusive create of `path`, shared with no one: 0 and the open file, or
// the system's error, kNameTaken however the name was found taken. Made in
// makeUnderDrawnName() (fs_internal.h), it is a file under a drawn random name.
inline constexpr DWORD kNameTaken = ERROR_FILE_EXISTS;
DWORD createNewFile(const std::u16string& path, DWORD access, DWORD flagsAndAttributes,
                    Handle& file);

// A file made here under a new name, as the copy's and the save's temporary:
// removed on every way out unless kept, its handle closed first, then its name.
class NewFile {
public:
    NewFile() = default;
    ~NewFile() {
        file_.close();
        if (!path_.empty())
            ::DeleteFileW(text::wide(path_));
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // createNewFile() at `path`, the name it then removes.
    DWORD create(std::u16string path, DWORD access, DWORD flagsAndAttributes) {
        if (const DWORD e = createNewFile(path, access, flagsAndAttributes, file_))
            return e;
        path_ = std::move(path);
        return 0;
    }

    HANDLE handle() const { return file_.get(); }
    const std::u16string& path() const { return path_; }

    // The data on the medium and the handle closed.
    DWORD flushAndClose() {
        if (!::FlushFileBuffers(file_.get()))
            return ::GetLastError();
        return file_.close() ? 0 : ::GetLastError();
    }

    // The name is no longer this file's to remove: it was given away or is gone.
    void keep() { path_.clear(); }

private:
    Handle file_;
    std::u16string path_;
};

// The text a call writes into a buffer of the size it is told: call(buffer,
// size) answers 0 on failure, the text's length where it fits, else the size
// it needs (its terminator included), and is asked again with that size.
// Nothing where it fails.
template <typename Call> std::optional<std::u16string> textOfNeededLength(Call call) {
    std::u16string text(MAX_PATH, u'\0');
    for (;;) {
        const DWORD length = call(wide(text), static_cast<DWORD>(text.size()));
        if (length == 0)
            return std::nullopt;
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length);
    }
}

// Which file an open handle has: its volume's serial number and its index there.
inline FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Equal as the file system compares names: ordinal, without case.
bool sameText(std::u16string_view a, std::u16string_view b);

// The long-path form, \\?\..., where the system takes a name as it is written.
bool isLongForm(std::u16string_view path);

// A path whose last part is a DOS device name (NUL, CON, COM1, LPT1, AUX, also
// with an extension such as nul.jpg), which the system turns into \\.\NUL
// and so on. Told from the name alone, so nothing is opened.
bool namesDevice(const std::u16string& path);

// Reads from the handle's position to the end (readToEnd in fs_internal.h).
ErrorCode readAll(HANDLE file, std::optional<std::uint64_t> sizeHint, Block<char>& bytes);

} // namespace fennotra::fs
