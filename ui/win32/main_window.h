// The main window, TKarvelundMoveBilder, in Windows' own controls. What it
// does that needs no toolkit lives in ui/shared; this class gives it the
// controls, the dialogs and the message loop, and is what the runs work on.
#pragma once

#include "runs/host.h"
#include "ui/shared/layout.h"
#include "ui/shared/list_drop.h"
#include "ui/shared/window_logic.h"
#include "ui/win32/entry_list.h"
#include "ui/win32/handles.h"
#include "ui/win32/picture_buttons.h"
#include "ui/win32/progress_bar.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace fennotra::win32 {

class MainWindow final : public ui::WindowView {
public:
    // Builds the window at its monitor's dots per inch and centres it in
    // that monitor's work area; it is not shown yet. Nothing on failure.
    static std::unique_ptr<MainWindow> create(HINSTANCE instance);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return hwnd_; }
    // Maximised or minimised without activation when the launcher asks so,
    // else normal.
    void show(int launcherShow);
    // One message taken from the queue: the window's keys (Tab, Enter, Alt+S)
    // first, then the usual translation and dispatch.
    void dispatch(MSG& message);

    // Loads a list dropped on the window or named on the command line as the
    // open dialog's choice would be; a failure goes to the failure display.
    // Nothing during a run.
    void loadListFileAt(const std::u16string& path);

    // The runs' view of the window.
    std::size_t entryCount() override;
    std::u16string entry(std::size_t index) override;
    void replaceEntry(std::size_t index, runs::EntryResult result) override;
    void setProgressMaximum(std::size_t maximum) override;
    void setProgressPosition(std::size_t position) override;
    std::size_t progressPosition() override;
    void waitForEvents() override;
    void wake() override;

    // The runs' dialogs and busy state, as the window's logic asks for them.
    std::optional<std::u16string> chooseFolder() override;
    bool confirm(const std::u16string& text, const std::u16string& caption) override;
    void notify(const std::u16string& text, const std::u16string& caption) override;
    void enterBusy() override;
    void leaveBusy() override;

private:
    explicit MainWindow(HINSTANCE instance);
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    bool OnCreate();
    void OnSize(int width, int height);
    void OnPaint();
    void OnCommand(int id, UINT code);
    void OnClick(int id);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    bool OnSetCursor(UINT hitTest);
    void OnActivate(UINT state);
    void OnClose();
    void OnDpiChanged(int dpi, const RECT& suggested);
    void OnGetMinMaxInfo(MINMAXINFO& info);
    void OnContextMenu(HWND from, LPARAM at);
    void OnDropFiles(HDROP drop);
    void OnListCommand(int id);
    void afterHandler();

    void applyDpi();
    void placeCentred();
    bool pumpMessages();
    bool handleWindowKeys(const MSG& message);
    HWND button(ui::WindowButton which) const;

    // ui::WindowView
    std::optional<std::u16string> chooseListFile(const std::u16string& lastPath) override;
    std::optional<std::u16string> chooseSaveFile(const std::u16string& folder) override;
    void replaceAllEntries(listfile::EntryList entries) override;
    void setCountCaption(const std::u16string& caption) override;
    std::optional<std::size_t> selectedLine() override;
    void putOnClipboard(const std::u16string& text) override;
    void showWaitCursor() override;
    void showDefaultCursor() override;
    void setButtonEnabled(ui::WindowButton which, bool enabled) override;
    void takePendingEvents() override;
    std::u16string executablePath() override;
    void showErrorBox(const std::u16string& text, const std::u16string& title) override;
    void closeWindow() override;

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    int dpi_ = 96;
    OwnedFont font_;
    OwnedHandle wakeEvent_;
    UINT entryTextForTestsMessage_ = 0;
    OwnedAccelerators listKeys_;

    PictureButtons buttons_;
    EntryList ListBox1;
    ProgressBar ProgressBar1;
    HWND BitBtn1 = nullptr;
    HWND BitBtn2 = nullptr;
    HWND BitBtn3 = nullptr;
    HWND Button7 = nullptr;
    HWND Label1 = nullptr;
    ui::Layout layout_;
    ui::Measured measured_; // in the font at the current dpi

    ui::MainWindowLogic logic_{*this};
    ui::ListDrop drop_{logic_};
    HWND focusBeforeBusy_ = nullptr;
    HWND lastFocus_ = nullptr;
    // A quit request taken from the queue inside a run's wait, passed on
    // once the run is over.
    bool quitSeen_ = false;
    int quitCode_ = 0;
};

} // namespace fennotra::win32
