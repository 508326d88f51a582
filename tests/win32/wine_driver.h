// What the programs that drive ours under Wine as a user would share: waiting
// for what a user waits for, the text conversions, and finding windows and
// reading their texts.
#pragma once

#include <windows.h>
// The rest need windows.h first.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace fennotra::driver {

// Generous: Wine on a loaded machine may take many seconds for a process or
// a dialog.
inline constexpr std::chrono::seconds kDeadline{120};

// Polls `condition` until it holds; false when it still does not at the
// deadline.
bool waitUntil(const std::function<bool()>& condition);

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

std::wstring textOf(HWND window);
std::wstring classOf(HWND window);

// A visible top-level window of the process with the class and, unless null,
// the caption.
HWND findTop(DWORD process, const wchar_t* windowClass, const wchar_t* caption = nullptr);

} // namespace fennotra::driver
