// The open and save dialogs, the folder chooser and the message boxes.
#include "ui/win32/dialogs.h"

#include "text/wide.h"
#include "ui/shared/texts.h"
#include "ui/win32/handles.h"
#include "ui/win32/open_dialog_ids.h"

#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>
#include <vector>

namespace fennotra::win32 {

namespace {

using text::wide;

RECT rectIn(HWND window, HWND of) {
    RECT rect{};
    GetWindowRect(of, &rect);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The encoding row sits one row below the file-type row, its label over the
// file-type label and its list as wide as the file-type list.
void alignEncodingRow(HWND child) {
    HWND dialog = GetParent(child);
    HWND typeLabel = GetDlgItem(dialog, stc2);
    HWND typeList = GetDlgItem(dialog, cmb1);
    HWND nameField =
        GetDlgItem(dialog, cmb13) ? GetDlgItem(dialog, cmb13) : GetDlgItem(dialog, edt1);
    if (!typeLabel || !typeList || !nameField)
        return;
    const RECT label = rectIn(child, typeLabel);
    const RECT list = rectIn(child, typeList);
    const RECT name = rectIn(child, nameField);
    const int pitch = list.top - name.top;
    HWND ourLabel = GetDlgItem(child, IDC_ENCODING_LABEL);
    HWND ourList = GetDlgItem(child, IDC_ENCODING_LIST);
    RECT ourListRect = rectIn(child, ourList);
    const int top = pitch > 0 && list.top + pitch >= 0 ? list.top + pitch : ourListRect.top;
    SetWindowPos(ourLabel, nullptr, label.left, top + (label.top - list.top),
                 label.right - label.left, label.bottom - label.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(ourList, nullptr, list.left, top, list.right - list.left,
                 ourListRect.bottom - ourListRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

MONITORINFO monitorOf(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

// Centred across the monitor that shows the active window (else the owner),
// its top a third of the way down.
void placeOpenDialog(HWND dialog) {
    HWND active = GetActiveWindow();
    HWND reference = active && active != dialog ? active : GetWindow(dialog, GW_OWNER);
    const RECT monitor = monitorOf(reference ? reference : dialog).rcMonitor;
    RECT outer{};
    GetWindowRect(dialog, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    SetWindowPos(dialog, nullptr, monitor.left + (monitor.right - monitor.left - width) / 2,
                 monitor.top + (monitor.bottom - monitor.top - height) / 3, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void fillEncodings(HWND child) {
    HWND list = GetDlgItem(child, IDC_ENCODING_LIST);
    for (const wchar_t* name :
         {L"ANSI", L"ASCII", L"Unicode", L"Big Endian Unicode", L"UTF-8", L"UTF-7"})
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
}

UINT_PTR CALLBACK openDialogHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        fillEncodings(child);
        return FALSE; // the focus stays on the file name

    case WM_SIZE:
        alignEncodingRow(child);
        return 0;
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE) {
            alignEncodingRow(child);
            placeOpenDialog(GetParent(child));
        }
        return 0;
    default:
        return 0;
    }
}

// The chooser comes up centred on the whole monitor nearest the main window.
int CALLBACK folderChooserCallback(HWND dialog, UINT message, LPARAM, LPARAM mainWindow) {
    if (message != BFFM_INITIALIZED)
        return 0;
    const RECT monitor = monitorOf(reinterpret_cast<HWND>(mainWindow)).rcMonitor;
    RECT outer{};
    GetWindowRect(dialog, &outer);
    SetWindowPos(dialog, nullptr,
                 monitor.left + (monitor.right - monitor.left - (outer.right - outer.left)) / 2,
                 monitor.top + (monitor.bottom - monitor.top - (outer.bottom - outer.top)) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// Prompts such as "insert a disk" stay away while the chooser is up.
class QuietCriticalErrors {
public:
    QuietCriticalErrors() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~QuietCriticalErrors() { SetErrorMode(previous_); }
    QuietCriticalErrors(const QuietCriticalErrors&) = delete;
    QuietCriticalErrors& operator=(const QuietCriticalErrors&) = delete;

private:
    UINT previous_;
};

} // namespace

std::optional<std::u16string> openListFile(HWND owner, const std::u16string& lastPath) {
    // Room for any path the system takes, the pre-filled one included.
    std::vector<wchar_t> file(32768, L'\0');
    lastPath.copy(reinterpret_cast<char16_t*>(file.data()), file.size() - 1);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;                     // modal over the main window
    dialog.hInstance = GetModuleHandleW(nullptr); // holds the encoding row's template
    // No lpstrFilter: every file is listed and the type list is empty.
    dialog.lpstrFile = file.data(); // pre-filled with the last chosen path
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    // No lpstrTitle: the system's own title. No lpstrInitialDir.
    dialog.lpstrDefExt = L"*.txt"; // handed to the system as it is
    // Classic Explorer style with a hook and a template of its own; resizable;
    // no read-only box. The name need not exist: no OFN_FILEMUSTEXIST or
    // OFN_PATHMUSTEXIST, a missing file is reported when it is loaded. The
    // current folder stays where the program started: the list's relative
    // names resolve against it.
    dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLESIZING |
                   OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    dialog.lpfnHook = openDialogHook; // fills and places the encoding row, places the dialog
    dialog.lpTemplateName = MAKEINTRESOURCEW(IDD_ENCODING_ROW);
    if (!GetOpenFileNameW(&dialog))
        return std::nullopt; // a cancel, or a failure of the dialog itself
    return std::u16string(reinterpret_cast<const char16_t*>(file.data()));
}

std::optional<std::u16string> saveListFile(HWND owner, const std::u16string& folder) {
    std::vector<wchar_t> file(32768, L'\0');
    // Pairs of name and pattern, each ended by a zero, and one more at the end.
    std::u16string filter;
    for (std::u16string_view part :
         {std::u16string_view(ui::kTextFilesFilter), std::u16string_view(u"*.txt"),
          std::u16string_view(ui::kAllFilesFilter), std::u16string_view(u"*.*")})
        filter.append(part).push_back(u'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = wide(filter);
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : wide(folder);
    dialog.lpstrTitle = wide(ui::kSaveDialogTitle);
    dialog.lpstrDefExt = L"txt";
    // OFN_NOCHANGEDIR: as in the open dialog, the current folder stays.
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT |
                   OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog))
        return std::nullopt;
    return std::u16string(reinterpret_cast<const char16_t*>(file.data()));
}

std::optional<std::u16string> chooseFolder(HWND owner) {
    wchar_t displayName[MAX_PATH] = L"";
    BROWSEINFOW browse{};
    browse.hwndOwner = owner; // the program's windows are disabled while it is up
    // No pidlRoot: the whole tree from the desktop down; nothing preselected.
    browse.pszDisplayName = displayName;
    browse.lpszTitle = wide(ui::kFolderChooserInstruction); // above the tree
    // File-system folders only, the resizable style, no new-folder button,
    // no edit box: 0x241.
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    browse.lpfn = folderChooserCallback; // centres it on the main window's monitor
    browse.lParam = reinterpret_cast<LPARAM>(owner);

    QuietCriticalErrors quiet;
    OwnedIdList chosen(SHBrowseForFolderW(&browse));
    if (!chosen)
        return std::nullopt;
    wchar_t path[MAX_PATH] = L"";
    if (!SHGetPathFromIDListW(chosen.get(), path))
        return std::nullopt; // not a file-system folder
    return std::u16string(reinterpret_cast<const char16_t*>(path));
}

int messageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags) {
    return MessageBoxW(owner, wide(text), wide(caption), flags);
}

} // namespace fennotra::win32
