// Fennotra.exe: joins the thread to a single-threaded OLE apartment (the
// folder chooser needs it), builds the one window and runs its message loop
// until the window is closed.
#include "ui/win32/handles.h"
#include "ui/win32/main_window.h"

#include <windows.h>
// The rest need windows.h first.
#include <commctrl.h>
#include <ole2.h>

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
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        window->dispatch(message);
    return static_cast<int>(message.wParam);
}
