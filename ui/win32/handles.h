// Owners for the Windows handles the window creates: each is released on
// every way out, exactly once.
#pragma once

#include <windows.h>
// The rest need windows.h first.
#include <objbase.h>
#include <shlobj.h>
#include <utility>

namespace fennotra::win32 {

template <typename Handle, auto Release> class Owned {
public:
    Owned() = default;
    explicit Owned(Handle handle) : handle_(handle) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, Handle{})) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.handle_, Handle{}));
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Handle{}; }
    void reset(Handle handle = Handle{}) {
        if (handle_ != Handle{})
            Release(handle_);
        handle_ = handle;
    }

private:
    Handle handle_{};
};

inline void deleteGdiObject(HGDIOBJ object) {
    DeleteObject(object);
}

using OwnedFont = Owned<HFONT, deleteGdiObject>;
using OwnedBitmap = Owned<HBITMAP, deleteGdiObject>;
using OwnedDc = Owned<HDC, DeleteDC>;
using OwnedHandle = Owned<HANDLE, CloseHandle>;
using OwnedIdList = Owned<PIDLIST_ABSOLUTE, CoTaskMemFree>;
using OwnedMenu = Owned<HMENU, DestroyMenu>;
using OwnedAccelerators = Owned<HACCEL, DestroyAcceleratorTable>;

// Puts a GDI object into a device context and the previous one back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectedObject() { SelectObject(dc_, previous_); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// The thread's single-threaded COM apartment, joined for the life of this object.
class ComApartment {
public:
    ComApartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (joined_)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool joined_;
};

} // namespace fennotra::win32
