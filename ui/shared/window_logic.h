// The main window's behaviour that does not depend on a toolkit: the order of
// the load handler, the busy state's order, and closing during a run. Each
// window implements the small views below with its own controls and calls
// these functions; neither window repeats them.
#pragma once

#include "listfile/listfile.h"

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace fennotra::ui {

// What the load handler needs of a window.
class LoadView {
public:
    virtual ~LoadView() = default;
    // The open dialog, pre-filled with `lastPath`; nothing when cancelled.
    virtual std::optional<std::u16string> chooseListFile(const std::u16string& lastPath) = 0;
    // Replaces the whole entry list, repainted once.
    virtual void replaceAllEntries(listfile::EntryList entries) = 0;
    virtual void setCountCaption(const std::u16string& caption) = 0;
};

// The open dialog; on a cancel nothing changes. Otherwise the chosen name is
// kept for the next dialog (also when loading it fails), the file is loaded,
// the list replaced and the count caption set. A failed load throws
// listfile::LoadError before the list or the caption changes.
void loadChosenListFile(LoadView& view, std::u16string& lastPath);

// The same without the dialog, for a list dropped on the window or named on
// the command line: `path` is kept for the next dialog and loaded.
void loadListFileAt(LoadView& view, const std::u16string& path, std::u16string& lastPath);

// The caption of Label1 before any list file has been loaded.
inline constexpr char16_t kNoListCaption[] = u"Bilder i vald fil:";

// The four buttons a run disables, in the order they are disabled and enabled.
enum class RunButton { BitBtn1, BitBtn2, BitBtn3, Button7 };
inline constexpr std::array<RunButton, 4> kRunButtons = {RunButton::BitBtn1, RunButton::BitBtn2,
                                                         RunButton::BitBtn3, RunButton::Button7};

// What the busy state needs of a window.
class BusyView {
public:
    virtual ~BusyView() = default;
    // Puts the wait cursor on screen at once, without handling any event.
    virtual void showWaitCursor() = 0;
    virtual void showDefaultCursor() = 0;
    virtual void setButtonEnabled(RunButton button, bool enabled) = 0;
    // Handles what came in while the run kept the window from doing so.
    virtual void takePendingEvents() = 0;
};

// Wait cursor first, then the four buttons disabled in order; leaving takes
// in the pending events while still busy (clicks on the disabled buttons do
// nothing, a close request waits for the run instead of hiding behind the
// done notice), then the cursor, then the buttons enabled in order.
class BusyState {
public:
    void enter(BusyView& view);
    void leave(BusyView& view);
    bool busy() const { return busy_; }

private:
    bool busy_ = false;
};

// Runs the click handlers and decides when a close request may act: one that
// comes while a run is in progress (the window handles events during a copy
// run) waits until the run and its done notice are over.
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

} // namespace fennotra::ui
