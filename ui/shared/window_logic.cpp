#include "ui/shared/window_logic.h"

namespace fennotra::ui {

void loadChosenListFile(LoadView& view, std::u16string& lastPath) {
    std::optional<std::u16string> chosen = view.chooseListFile(lastPath);
    if (!chosen)
        return;
    loadListFileAt(view, *chosen, lastPath);
}

void loadListFileAt(LoadView& view, const std::u16string& path, std::u16string& lastPath) {
    // The dialog reopens on this name, also when loading it fails.
    lastPath = path;
    listfile::EntryList loaded = listfile::loadListFile(path);
    const std::size_t count = loaded.size();
    view.replaceAllEntries(std::move(loaded));
    view.setCountCaption(listfile::countCaption(count));
}

void BusyState::enter(BusyView& view) {
    if (!busy_)
        view.showWaitCursor();
    busy_ = true;
    for (RunButton button : kRunButtons)
        view.setButtonEnabled(button, false);
}

void BusyState::leave(BusyView& view) {
    if (busy_) {
        view.takePendingEvents();
        view.showDefaultCursor();
    }
    busy_ = false;
    for (RunButton button : kRunButtons)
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

} // namespace fennotra::ui
