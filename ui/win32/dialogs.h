// The window's dialogs, all Windows' own: the open dialog, the folder
// chooser and the message boxes.
#pragma once

#include <optional>
#include <string>
#include <windows.h>

namespace fennotra::win32 {

// The classic Explorer-style open dialog with the "Encoding:" row, pre-filled
// with `lastPath`. The chosen full path, or nothing on a cancel or a failure
// of the dialog itself.
std::optional<std::u16string> openListFile(HWND owner, const std::u16string& lastPath);

// The system's save dialog, opening in `folder` (unless empty); it asks
// before an existing file is replaced. The chosen full path, or nothing on a
// cancel or a failure of the dialog itself.
std::optional<std::u16string> saveListFile(HWND owner, const std::u16string& folder);

// The shell's folder chooser; the chosen folder's path as the system gives it.
std::optional<std::u16string> chooseFolder(HWND owner);

// MessageBoxW with the flags unchanged; returns its answer.
int messageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags);

} // namespace fennotra::win32
