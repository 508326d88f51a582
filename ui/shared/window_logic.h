// What the main window does, whatever the toolkit: the buttons' handlers and
// which of them are runs, the runs' questions and done notice, the busy
// state, the list's menu and its commands, loading a dropped or named list,
// the failure display and closing during a run. A window is a WindowView: its
// controls, dialogs and message loop as a few primitives. It holds one
// MainWindowLogic and hands it what the user does.
#pragma once

#include "listfile/listfile.h"
#include "runs/host.h"
#include "runs/runs.h"

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fennotra::ui {

// The window's four buttons (BitBtn1, BitBtn2, BitBtn3 and Button7), which a
// run disables, in the order they are disabled and enabled.
enum class WindowButton { ChooseList, Copy, Delete, Close };
inline constexpr std::array<WindowButton, 4> kWindowButtons = {
    WindowButton::ChooseList, WindowButton::Copy, WindowButton::Delete, WindowButton::Close};

// The report kept: the list's context menu and its keys.
enum class ListCommand { CopyLine, CopyAllLines, SaveList };
enum class Shortcut { None, CtrlC, CtrlS };
struct ListMenuItem {
    ListCommand command;
    std::u16string_view text;
    Shortcut shortcut;
    bool enabled;
};
// "Ctrl+C", "Ctrl+S", or empty.
std::u16string_view shortcutText(Shortcut shortcut);

// The window as the logic sees it; the runs work on it too. Its enterBusy()
// and leaveBusy() pass on to MainWindowLogic's, adding what only that window
// does while busy.
class WindowView : public runs::Host {
public:
    // The folder chooser; nothing when the user cancels. The path comes as
    // the OS gives it, without a trailing separator except for a root.
    virtual std::optional<std::u16string> chooseFolder() = 0;
    // The question box; true only for Yes.
    virtual bool confirm(const std::u16string& text, const std::u16string& caption) = 0;
    // The done notice.
    virtual void notify(const std::u16string& text, const std::u16string& caption) = 0;
    // Busy state: entered before a run's first entry, left after its last one
    // (also when the run fails), before the done notice.
    virtual void enterBusy() = 0;
    virtual void leaveBusy() = 0;

    // The open dialog, pre-filled with `lastPath`; nothing when cancelled.
    virtual std::optional<std::u16string> chooseListFile(const std::u16string& lastPath) = 0;
    // The save dialog, opened in `folder` (unless empty); it asks before an
    // existing file is replaced. Nothing when cancelled.
    virtual std::optional<std::u16string> chooseSaveFile(const std::u16string& folder) = 0;
    // Replaces the whole entry list, repainted once.
    virtual void replaceAllEntries(listfile::EntryList entries) = 0;
    virtual void setCountCaption(const std::u16string& caption) = 0;
    virtual std::optional<std::size_t> selectedLine() = 0;
    virtual void putOnClipboard(const std::u16string& text) = 0;
    // Puts the wait cursor on screen at once, without handling any event.
    virtual void showWaitCursor() = 0;
    virtual void showDefaultCursor() = 0;
    virtual void setButtonEnabled(WindowButton button, bool enabled) = 0;
    // Handles what came in while the run kept the window from doing so.
    virtual void takePendingEvents() = 0;
    // The program's own file, for the failure display's title.
    virtual std::u16string executablePath() = 0;
    // A modal error box with one OK button; any mouse capture released first.
    virtual void showErrorBox(const std::u16string& text, const std::u16string& title) = 0;
    // Closes the window as its close box does (through closeRequested()).
    virtual void closeWindow() = 0;
};

// Wait cursor first, then the four buttons disabled in order; leaving takes
// in the pending events while still busy (clicks on the disabled buttons do
// nothing, a close request waits for the run instead of hiding behind the
// done notice), then the cursor, then the buttons enabled in order.
class WindowBusyState {
public:
    void enter(WindowView& view);
    void leave(WindowView& view);
    bool busy() const { return busy_; }

private:
    bool busy_ = false;
};

// Runs the handlers and decides when a close request may act: one that comes
// while a run is in progress (the window handles events during a copy run)
// waits until the run and its done notice are over.
class HandlerRunner {
public:
    enum class Kind { Plain, Run };
    using Report = std::function<void(std::exception_ptr)>;

    // Runs the handler; a failure goes to `report` after the handler's own
    // guards ran. Returns true when a close asked for meanwhile should now
    // take effect.
    bool run(Kind kind, const std::function<void()>& handler, const Report& report);
    // A close request: true when the window may close now, false when it
    // closes once the run is over.
    bool closeRequested();
    bool runInProgress() const { return runsInProgress_ > 0; }

private:
    int runsInProgress_ = 0;
    bool closeAfterRun_ = false;
};

class MainWindowLogic {
public:
    // `runOptions` go to every run; by default each run picks its workers.
    explicit MainWindowLogic(WindowView& view, runs::RunOptions runOptions = {});
    MainWindowLogic(const MainWindowLogic&) = delete;
    MainWindowLogic& operator=(const MainWindowLogic&) = delete;

    // A button pressed: its handler runs with failures going to the failure
    // display; a close asked for during a run acts once the run is over.
    void click(WindowButton button);
    // The handlers themselves; called directly, failures reach the caller.
    // The open dialog and load; the copy run; the delete run; closing. A run
    // asks its questions first, then resets the bar and keeps the window
    // busy while it goes over the entries, and gives the done notice once it
    // ended well.
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void Button7Click();

    // The list's menu as it stands now, and one of its commands chosen (from
    // the menu or by its key).
    std::vector<ListMenuItem> listMenu();
    void listCommand(ListCommand command);

    // A list dropped on the window or named on the command line, loaded as
    // the open dialog's choice would be. Nothing during a run.
    void loadListFileAt(const std::u16string& path);

    // The window's close box: true when it may close now.
    bool closeRequested() { return runner_.closeRequested(); }
    // A failure from anywhere in the window, shown in the error box under
    // the title made from the program's name. Nothing for an empty pointer.
    void showFailure(std::exception_ptr failure);

    // The busy state, as the window's enterBusy() and leaveBusy() ask.
    void enterBusy();
    void leaveBusy();
    bool busy() const { return busy_.busy(); }
    bool runInProgress() const { return runner_.runInProgress(); }

private:
    void runHandler(HandlerRunner::Kind kind, const std::function<void()>& handler);
    void runOverEntries(const std::function<void()>& run);
    void load(const std::u16string& path);
    void copySelectedLine();
    void copyAllLines();
    void saveListAs();

    WindowView& view_;
    const runs::RunOptions runOptions_;
    WindowBusyState busy_;
    HandlerRunner runner_;
    // The open dialog reopens on it; the save dialog opens in its folder.
    std::u16string lastListFile_;
};

} // namespace fennotra::ui
