// The window as the runs' tests see it: the runs' calls recorded as a
// recording host records them, the questions answered from a script, the
// busy state and the notice recorded too; the rest of the window does
// nothing. Its logic drives the runs as the real windows' logic does.
#pragma once

#include "tests/runs/recording_host.h"
#include "text/utf8.h"
#include "ui/shared/window_logic.h"

#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace fennotra::testing {

class RecordingRunWindow final : public RecordingHostOf<ui::WindowView> {
public:
    explicit RecordingRunWindow(runs::RunOptions options = {}) : logic(*this, options) {}

    ui::MainWindowLogic logic;
    bool busy = false;
    std::optional<std::u16string> chosenFolder; // nothing: the user cancels
    std::deque<bool> answers;                   // one per confirmation, in order

    std::optional<std::u16string> chooseFolder() override {
        record("chooseFolder");
        return chosenFolder;
    }
    bool confirm(const std::u16string& text, const std::u16string& caption) override {
        record(boxCall("confirm", text, caption));
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text::toUtf8(text);
            return false;
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void notify(const std::u16string& text, const std::u16string& caption) override {
        record(boxCall("notify", text, caption));
    }
    void enterBusy() override {
        record("enterBusy");
        busy = true;
        logic.enterBusy();
    }
    void leaveBusy() override {
        record("leaveBusy");
        busy = false;
        logic.leaveBusy();
    }

    static std::string boxCall(const std::string& kind, const std::u16string& text,
                               const std::u16string& caption) {
        return kind + "(" + text::toUtf8(text) + " | " + text::toUtf8(caption) + ")";
    }

    std::optional<std::u16string> chooseListFile(const std::u16string&) override { return {}; }
    std::optional<std::u16string> chooseSaveFile(const std::u16string&) override { return {}; }
    void replaceAllEntries(listfile::EntryList) override {}
    void setCountCaption(const std::u16string&) override {}
    std::optional<std::size_t> selectedLine() override { return {}; }
    void putOnClipboard(const std::u16string&) override {}
    void showWaitCursor() override {}
    void showDefaultCursor() override {}
    void setButtonEnabled(ui::WindowButton, bool) override {}
    void takePendingEvents() override {}
    std::u16string executablePath() override { return u"fennotra"; }
    void showErrorBox(const std::u16string&, const std::u16string&) override {}
    void closeWindow() override {}
};

} // namespace fennotra::testing
