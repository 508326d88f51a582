// The control identifiers of the main window, and the one message through
// which another program (the end-to-end test, a screen reader's helper) reads
// the entry list, whose rows the list box does not store.
#pragma once

namespace fennotra::win32 {

inline constexpr wchar_t kWindowClass[] = L"TKarvelundMoveBilder";

enum ControlId : int {
    kBitBtn1 = 101,
    kBitBtn2 = 102,
    kBitBtn3 = 103,
    kButton7 = 107,
    kLabel1 = 110,
    kListBox1 = 111,
    kProgressBar1 = 112,
};

// The list's context menu and its keyboard shortcuts (Ctrl+C, Ctrl+S).
enum ListMenuId : int {
    kCopyLine = 201,
    kCopyAllLines = 202,
    kSaveList = 203,
};

// For tests that read the list of a running window from another process (its
// rows are drawn from the program's own list, which no list box message
// reaches): RegisterWindowMessageW(kEntryTextForTestsMessage), sent to the main window:
// wParam the row, lParam a buffer of kEntryTextCapacity wide characters in
// the window's own process. The window copies the row's text there, cut to
// fit and ended by a zero, and returns its full length, or -1 for a row that
// does not exist. Registered messages travel unchanged between processes, so
// a caller elsewhere allocates the buffer in the window's process.
inline constexpr wchar_t kEntryTextForTestsMessage[] = L"Fennotra.EntryText";
inline constexpr int kEntryTextCapacity = 4096;

} // namespace fennotra::win32
