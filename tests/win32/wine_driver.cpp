/*
 * Finds a process's top-level windows, reads window text and class, and polls until a condition
 * holds. No state is kept between calls; findTop looks only once, so a window still opening needs
 * a retry, for instance through waitUntil.
 */
#include "tests/win32/wine_driver.h"

#include "text/utf8.h"

#include <thread>

namespace fennotra::driver {

// Time is checked only after a failed call, so the condition runs at least once and a slow one can
// overrun kDeadline.
bool waitUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

std::wstring wide(std::string_view utf8) {
    const std::u16string text = text::fromUtf8(utf8);
    // wchar_t is 16 bits on Windows, so UTF-16 units copy one for one, surrogate pairs included.
    return std::wstring(text.begin(), text.end());
}

std::string utf8(std::wstring_view text) {
    return text::toUtf8(std::u16string(text.begin(), text.end()));
}

std::wstring textOf(HWND window) {
    wchar_t buffer[4096] = L"";
    // Unlike GetWindowTextW, this also reads controls owned by another process; text past 4095
    // characters is cut.
    SendMessageW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::wstring classOf(HWND window) {
    wchar_t buffer[256] = L"";
    GetClassNameW(window, buffer, 256);
    return buffer;
}

HWND findTop(DWORD process, const wchar_t* windowClass, const wchar_t* caption) {
    struct Search {
        DWORD process;
        const wchar_t* windowClass;
        const wchar_t* caption;
        HWND found = nullptr;
    } search{process, windowClass, caption};
    EnumWindows(
        [](HWND top, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(top, &owner);
            wchar_t text[512] = L"";
            GetWindowTextW(top, text, 512);
            // A null caption accepts any title. TRUE moves on to the next window.
            if (owner != s->process || !IsWindowVisible(top) || classOf(top) != s->windowClass ||
                (s->caption && std::wstring(text) != s->caption))
                return TRUE;
            s->found = top;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace fennotra::driver
