#include "tests/support/temp_tree.h"
#include "ui/shared/window_logic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace fennotra::ui {
namespace {

using ::testing::ElementsAre;
using testing::TempTree;
using testing::u16;

// Records what the handler asked of the window, in order.
class RecordingWindow final : public LoadView, public BusyView {
public:
    std::optional<std::u16string> answer;
    std::vector<std::string> calls;
    std::vector<std::u16string> entries{u"old"};
    std::u16string caption = kNoListCaption;

    std::optional<std::u16string> chooseListFile(const std::u16string& lastPath) override {
        calls.push_back("dialog:" + std::string(lastPath.begin(), lastPath.end()));
        return answer;
    }
    void replaceAllEntries(listfile::EntryList loaded) override {
        calls.push_back("entries");
        entries = listfile::allEntries(loaded);
    }
    void setCountCaption(const std::u16string& text) override {
        calls.push_back("caption");
        caption = text;
    }
    void showWaitCursor() override { calls.push_back("wait cursor"); }
    void showDefaultCursor() override { calls.push_back("default cursor"); }
    void setButtonEnabled(RunButton button, bool enabled) override {
        static const char* const names[] = {"BitBtn1", "BitBtn2", "BitBtn3", "Button7"};
        calls.push_back(std::string(enabled ? "enable " : "disable ") +
                        names[static_cast<int>(button)]);
    }
    void takePendingEvents() override { calls.push_back("events"); }
};

TEST(LoadHandler, cancellingTheDialogChangesNothing) {
    RecordingWindow window;
    std::u16string last = u"prev.txt";
    loadChosenListFile(window, last);
    EXPECT_THAT(window.calls, ElementsAre("dialog:prev.txt"));
    EXPECT_EQ(last, u"prev.txt");
    EXPECT_EQ(window.caption, kNoListCaption);
}

TEST(LoadHandler, replacesTheListThenSetsTheCountCaption) {
    TempTree tree;
    const std::u16string file = u16(tree.write("list.txt", "a.jpg\r\nb.jpg\r\n"));
    RecordingWindow window;
    window.answer = file;
    std::u16string last;
    loadChosenListFile(window, last);
    EXPECT_THAT(window.calls, ElementsAre("dialog:", "entries", "caption"));
    EXPECT_THAT(window.entries, ElementsAre(u"a.jpg", u"b.jpg"));
    EXPECT_EQ(window.caption, u"2 bilder i vald fil:");
    EXPECT_EQ(last, file);
}

TEST(LoadHandler, aFailedLoadKeepsListAndCaptionButRemembersTheName) {
    TempTree tree;
    const std::u16string missing = u16(tree.path("missing.txt"));
    RecordingWindow window;
    window.answer = missing;
    std::u16string last;
    EXPECT_THROW(loadChosenListFile(window, last), listfile::LoadError);
    EXPECT_THAT(window.entries, ElementsAre(u"old"));
    EXPECT_EQ(window.caption, kNoListCaption);
    EXPECT_EQ(last, missing);
}

TEST(BusyState, cursorFirstAndEventsTakenInBeforeItIsLeft) {
    RecordingWindow window;
    BusyState busy;
    busy.enter(window);
    EXPECT_TRUE(busy.busy());
    busy.leave(window);
    EXPECT_FALSE(busy.busy());
    EXPECT_THAT(window.calls,
                ElementsAre("wait cursor", "disable BitBtn1", "disable BitBtn2", "disable BitBtn3",
                            "disable Button7", "events", "default cursor", "enable BitBtn1",
                            "enable BitBtn2", "enable BitBtn3", "enable Button7"));
}

TEST(HandlerRunner, aCloseDuringARunActsOnlyAfterIt) {
    HandlerRunner runner;
    std::vector<std::string> seen;
    const bool closeNow = runner.run(
        HandlerRunner::Kind::Run,
        [&] {
            seen.push_back(runner.closeRequested() ? "closed at once" : "close waits");
            seen.push_back("done notice");
        },
        [&](std::exception_ptr) { seen.push_back("failure"); });
    EXPECT_TRUE(closeNow);
    EXPECT_THAT(seen, ElementsAre("close waits", "done notice"));
    // Once acted on, the request is spent.
    EXPECT_FALSE(runner.run(
        HandlerRunner::Kind::Plain, [] {}, [](std::exception_ptr) {}));
    EXPECT_TRUE(runner.closeRequested());
}

TEST(HandlerRunner, aFailedRunIsReportedAndAWaitingCloseStillActs) {
    HandlerRunner runner;
    std::string reported;
    const bool closeNow = runner.run(
        HandlerRunner::Kind::Run,
        [&] {
            runner.closeRequested();
            throw std::runtime_error("flush failed");
        },
        [&](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                reported = e.what();
            }
            throw std::runtime_error("the box failed too");
        });
    EXPECT_EQ(reported, "flush failed");
    EXPECT_TRUE(closeNow);
    EXPECT_FALSE(runner.runInProgress());
}

TEST(HandlerRunner, aPlainHandlerDoesNotHoldACloseBack) {
    HandlerRunner runner;
    bool closeNow = false;
    runner.run(
        HandlerRunner::Kind::Plain, [&] { closeNow = runner.closeRequested(); },
        [](std::exception_ptr) {});
    EXPECT_TRUE(closeNow);
}

} // namespace
} // namespace fennotra::ui
