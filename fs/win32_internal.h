// What the Win32 sources of fs/ share besides fs_internal.h: a handle that
// closes itself and the read to the end. Not part of the interface.
#pragma once

#include "fs/fs_internal.h"
#include "text/wide.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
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

// Reads from the handle's position to the end (readToEnd in fs_internal.h).
ErrorCode readAll(HANDLE file, std::optional<std::uint64_t> sizeHint, Block<char>& bytes);

} // namespace fennotra::fs
