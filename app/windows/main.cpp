// Fennotra.exe: joins the thread to a single-threaded OLE apartment (the
// folder chooser needs it), builds the one window and runs its message loop
// until the window is closed. `Fennotra.exe LIST` starts with that list loaded.
#include "ui/win32/handles.h"
#include "ui/win32/main_window.h"

#include <windows.h>
// The rest need windows.h first.
#include <commctrl.h>
#include <ole2.h>
#include <optional>
#include <shellapi.h>
#include <string>

namespace {

class OleApartment {
public:
    OleApartment() : joined_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleApartment() {
        if (joined_)
            OleUninitialize();
    }
    OleApartment(const OleApartment&) = delete;
    OleApartment& operator=(const OleApartment&) = delete;

private:
    bool joined_;
};

// The list file named first on the command line, if any.
std::optional<std::u16string> namedListFile() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return std::nullopt;
    std::optional<std::u16string> named;
    if (count >= 2 && arguments[1][0] != L'\0')
        named = reinterpret_cast<const char16_t*>(arguments[1]);
    LocalFree(arguments);
    return named;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int launcherShow) {
    OleApartment ole;
    fennotra::win32::ComApartment com;
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);

    auto window = fennotra::win32::MainWindow::create(instance);
    if (!window)
        return 1;
    window->show(launcherShow);
    if (const auto named = namedListFile())
        window->loadListFileAt(*named);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        window->dispatch(message);
    return static_cast<int>(message.wParam);
}
