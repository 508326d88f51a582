#include "ui/shared/window_logic.h"

#include "fs/fs.h"
#include "listfile/report.h"
#include "runs/runs.h"
#include "text/utf8.h"
#include "ui/shared/failure_text.h"
#include "ui/shared/texts.h"

#include <stdexcept>
#include <utility>

namespace fennotra::ui {

namespace {

// Lines on the clipboard end as the platform's text does.
#ifdef _WIN32
constexpr std::u16string_view kClipboardLineEnd = u"\r\n";
#else
constexpr std::u16string_view kClipboardLineEnd = u"\n";
#endif

// A line as the clipboard takes it: a name's bytes that were not UTF-8 go
// there as U+FFFD, as in a saved report.
std::u16string clipboardText(std::u16string text) {
    text::replaceUnpairedSurrogates(text);
    return text;
}

// Keeps the window busy for the life of the object and gives it back on every
// way out. leave() is the normal way out and lets a failure of the window
// reach the caller; the destructor covers unwinding, where a second failure
// must not replace (or, thrown from a destructor, terminate) the one already
// travelling.
class BusyGuard {
public:
    explicit BusyGuard(WindowView& view) : view_(view) { view_.enterBusy(); }
    ~BusyGuard() {
        if (!active_)
            return;
        try {
            view_.leaveBusy();
        } catch (...) {
        }
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    void leave() {
        active_ = false;
        view_.leaveBusy();
    }

private:
    WindowView& view_;
    bool active_ = true;
};

} // namespace

std::u16string_view shortcutText(Shortcut shortcut) {
    switch (shortcut) {
    case Shortcut::CtrlC:
        return u"Ctrl+C";
    case Shortcut::CtrlS:
        return u"Ctrl+S";
    case Shortcut::None:
        break;
    }
    return {};
}

void WindowBusyState::enter(WindowView& view) {
    if (!busy_)
        view.showWaitCursor();
    busy_ = true;
    for (WindowButton button : kWindowButtons)
        view.setButtonEnabled(button, false);
}

void WindowBusyState::leave(WindowView& view) {
    if (busy_) {
        view.takePendingEvents();
        view.showDefaultCursor();
    }
    busy_ = false;
    for (WindowButton button : kWindowButtons)
        view.setButtonEnabled(button, true);
}

bool HandlerRunner::run(Kind kind, const std::function<void()>& handler, const Report& report) {
    const bool isRun = kind == Kind::Run;
    if (isRun)
        ++runsInProgress_;
    try {
        handler();
    } catch (...) {
        try {
            report(std::current_exception());
        } catch (...) {
            // Showing the failure failed too; there is no one left to tell.
        }
    }
    if (isRun)
        --runsInProgress_;
    if (runsInProgress_ > 0 || !closeAfterRun_)
        return false;
    closeAfterRun_ = false;
    return true;
}

bool HandlerRunner::closeRequested() {
    if (runsInProgress_ == 0)
        return true;
    closeAfterRun_ = true;
    return false;
}

MainWindowLogic::MainWindowLogic(WindowView& view, runs::RunOptions runOptions)
    : view_(view), runOptions_(runOptions) {}

void MainWindowLogic::click(WindowButton button) {
    switch (button) {
    case WindowButton::ChooseList:
        runHandler(HandlerRunner::Kind::Plain, [this] { BitBtn1Click(); });
        break;
    case WindowButton::Copy:
        runHandler(HandlerRunner::Kind::Run, [this] { BitBtn2Click(); });
        break;
    case WindowButton::Delete:
        runHandler(HandlerRunner::Kind::Run, [this] { BitBtn3Click(); });
        break;
    case WindowButton::Close:
        runHandler(HandlerRunner::Kind::Plain, [this] { Button7Click(); });
        break;
    }
}

// On a cancel nothing changes. Otherwise the chosen name is kept for the next
// dialog (also when loading it fails), the file is loaded, the list replaced
// and the count caption set; a failed load throws listfile::LoadError before
// the list or the caption changes.
void MainWindowLogic::BitBtn1Click() {
    if (const std::optional<std::u16string> chosen = view_.chooseListFile(lastListFile_))
        load(*chosen);
}

void MainWindowLogic::BitBtn2Click() {
    const std::optional<std::u16string> chosen = view_.chooseFolder();
    if (!chosen)
        return;
    const std::u16string target = fs::withTrailingSeparator(*chosen);
    if (!view_.confirm(copyQuestion(target), kQuestionCaption))
        return;
    runOverEntries([&] { runs::copyRun(view_, target, runOptions_); });
}

void MainWindowLogic::BitBtn3Click() {
    if (!view_.confirm(kDeleteQuestion, kQuestionCaption))
        return;
    if (!view_.confirm(kDeleteWarning, kQuestionCaption))
        return;
    runOverEntries([&] { runs::deleteRun(view_, runOptions_); });
}

// The bar starts afresh at 0 of the list's length; a run that fails leaves
// the busy state without the done notice.
void MainWindowLogic::runOverEntries(const std::function<void()>& run) {
    view_.setProgressPosition(0);
    view_.setProgressMaximum(view_.entryCount());
    BusyGuard busy(view_);
    run();
    busy.leave();
    view_.notify(kDoneNotice, kDoneNoticeCaption);
}

void MainWindowLogic::enterBusy() {
    busy_.enter(view_);
}

void MainWindowLogic::leaveBusy() {
    busy_.leave(view_);
}

void MainWindowLogic::Button7Click() {
    view_.closeWindow();
}

// Made for each request, so that it shows what can be done right now.
std::vector<ListMenuItem> MainWindowLogic::listMenu() {
    return {
        {ListCommand::CopyLine, kCopyLineCommand, Shortcut::CtrlC,
         view_.selectedLine().has_value()},
        {ListCommand::CopyAllLines, kCopyAllLinesCommand, Shortcut::None, view_.entryCount() > 0},
        {ListCommand::SaveList, kSaveListCommand, Shortcut::CtrlS, !busy()},
    };
}

void MainWindowLogic::listCommand(ListCommand command) {
    runHandler(HandlerRunner::Kind::Plain, [this, command] {
        switch (command) {
        case ListCommand::CopyLine:
            copySelectedLine();
            break;
        case ListCommand::CopyAllLines:
            copyAllLines();
            break;
        case ListCommand::SaveList:
            saveListAs();
            break;
        }
    });
}

void MainWindowLogic::loadListFileAt(const std::u16string& path) {
    if (busy() || path.empty())
        return;
    runHandler(HandlerRunner::Kind::Plain, [this, &path] { load(path); });
}

void MainWindowLogic::showFailure(std::exception_ptr failure) {
    if (!failure)
        return;
    const std::u16string text = withClosingFullStop(failureMessage(failure));
    view_.showErrorBox(text, titleFromExecutablePath(view_.executablePath()));
}

void MainWindowLogic::runHandler(HandlerRunner::Kind kind, const std::function<void()>& handler) {
    const bool closeNow =
        runner_.run(kind, handler, [this](std::exception_ptr failure) { showFailure(failure); });
    if (closeNow)
        view_.closeWindow();
}

void MainWindowLogic::load(const std::u16string& path) {
    // The dialog reopens on this name, also when loading it fails.
    lastListFile_ = path;
    listfile::EntryList loaded = listfile::loadListFile(path);
    const std::size_t count = loaded.size();
    view_.replaceAllEntries(std::move(loaded));
    view_.setCountCaption(countCaption(count));
}

void MainWindowLogic::copySelectedLine() {
    if (const std::optional<std::size_t> selected = view_.selectedLine())
        view_.putOnClipboard(clipboardText(view_.entry(*selected)));
}

// One line each, in the list's order, each one ended.
void MainWindowLogic::copyAllLines() {
    std::u16string text;
    const std::size_t count = view_.entryCount();
    for (std::size_t row = 0; row < count; ++row) {
        text += view_.entry(row);
        text += kClipboardLineEnd;
    }
    view_.putOnClipboard(clipboardText(std::move(text)));
}

// A save dialog opened during a run would hold the run up, so there is none.
void MainWindowLogic::saveListAs() {
    if (busy())
        return;
    const std::optional<std::u16string> chosen =
        view_.chooseSaveFile(fs::containingFolder(lastListFile_));
    if (!chosen)
        return;
    std::vector<std::u16string> lines;
    const std::size_t count = view_.entryCount();
    lines.reserve(count);
    for (std::size_t row = 0; row < count; ++row)
        lines.push_back(view_.entry(row));
    const fs::Result saved = fs::replaceFile(*chosen, listfile::encodeReport(lines));
    if (!saved)
        throw std::runtime_error(listfile::saveFailureMessage(*chosen, saved.error));
}

} // namespace fennotra::ui
