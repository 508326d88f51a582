// The window's behaviour over one recording window: what each user action
// asks of the window, in order, and what it leaves on screen.
#include "listfile/for_tests.h"
#include "listfile/listfile.h"
#include "tests/support/temp_tree.h"
#include "ui/shared/list_drop.h"
#include "ui/shared/texts.h"
#include "ui/shared/window_logic.h"

#include <condition_variable>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace fennotra::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempTree;
using testing::u16;

// Puts the window logic to work on a window made of plain fields and checks what it asks for, in
// which order, and what remains in list, caption, clipboard and failure boxes. Control goes both
// ways: a test calls click(), listCommand() or a load, the logic calls back into RecordingWindow,
// and the window's busy and close calls lead into the logic again. Dialog answers are set as
// fields beforehand, an empty one meaning cancelled, and hooks let a test act while a question or
// notice is up. Calls that only set the stage are cleared from the record before the call under
// test.
std::string narrow(const std::u16string& text) {
    std::string out;
    // Works on UTF-16 units, so "å" becomes one question mark and a character outside the basic
    // plane two. As different texts can look alike afterwards, it serves the call record and
    // failure messages, while exact texts are compared in UTF-16.
    for (char16_t unit : text)
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    return out;
}

struct ShownFailure {
    std::u16string text;
    std::u16string title;
};

// The window as a list of what it was asked, with scripted dialogs. Its close
// box acts as a real one: through the logic's closeRequested().
class RecordingWindow final : public WindowView {
public:
    RecordingWindow() = default;

    // Declared first and so constructed first, when the fields below don't exist yet: the logic
    // may keep the reference but must not call the window from its constructor.
    MainWindowLogic logic{*this};
    // Holds the calls whose order matters to the tests. Reads such as selectedLine() and
    // entryCount(), replaced lines and the bar's steps are left out, so exact comparisons aren't
    // upset by them.
    std::vector<std::string> calls;
    // One line from the start, so that a load which wrongly empties or replaces the list shows.
    std::vector<std::u16string> entries{u"old"};
    std::u16string caption = kNoListCaption;
    std::optional<std::size_t> selection;
    std::u16string clipboard;
    std::vector<ShownFailure> failures;
    bool closed = false;
    // Capitals, a folder and an extension on purpose: the title must come out as "Fennotra", from
    // the name alone and with just its first letter large.
    std::u16string program = u"/opt/fennotra/FENNOTRA.V2";

    std::optional<std::u16string> openAnswer;
    std::optional<std::u16string> saveAnswer;
    std::optional<std::u16string> folderAnswer;
    bool confirmAnswer = true;
    // Run while the question or the done notice is up.
    std::function<void()> onQuestion;
    std::function<void()> onNotice;

    std::optional<std::u16string> chooseListFile(const std::u16string& lastPath) override {
        calls.push_back("open dialog:" + narrow(lastPath));
        return openAnswer;
    }
    std::optional<std::u16string> chooseSaveFile(const std::u16string& folder) override {
        calls.push_back("save dialog:" + narrow(folder));
        return saveAnswer;
    }
    void replaceAllEntries(listfile::EntryList loaded) override {
        calls.push_back("entries");
        entries = listfile::allEntries(loaded);
    }
    void setCountCaption(const std::u16string& text) override {
        calls.push_back("caption");
        caption = text;
    }
    std::optional<std::size_t> selectedLine() override { return selection; }
    void putOnClipboard(const std::u16string& text) override {
        calls.push_back("clipboard");
        clipboard = text;
    }
    void showWaitCursor() override { calls.push_back("wait cursor"); }
    void showDefaultCursor() override { calls.push_back("default cursor"); }
    void setButtonEnabled(WindowButton button, bool enabled) override {
        // Indexed by the enumerator's value, so the names have to stand in WindowButton's order,
        // and a new button needs its name here too.
        static const char* const names[] = {"BitBtn1", "BitBtn2", "BitBtn3", "Button7"};
        calls.push_back(std::string(enabled ? "enable " : "disable ") +
                        names[static_cast<int>(button)]);
    }
    void takePendingEvents() override { calls.push_back("events"); }
    std::u16string executablePath() override { return program; }
    void showErrorBox(const std::u16string& text, const std::u16string& title) override {
        calls.push_back("failure");
        failures.push_back({text, title});
    }
    void closeWindow() override {
        calls.push_back("close box");
        // A refusal leaves the window open and the request with the logic, which calls
        // closeWindow() again once the run is over. One close during a run therefore records
        // "close box" twice, and the second time it is granted.
        if (logic.closeRequested())
            closed = true;
    }

    // runs::Host
    std::size_t entryCount() override { return entries.size(); }
    // at() throws for an index past the end, so a run that reads beyond the list fails its test
    // instead of reading stray memory.
    std::u16string entry(std::size_t index) override { return entries.at(index); }
    void replaceEntry(std::size_t index, runs::EntryResult result) override {
        entries.at(index) = runs::resultLine(result);
    }
    void setProgressMaximum(std::size_t maximum) override { progress_.setMaximum(maximum); }
    void setProgressPosition(std::size_t position) override { progress_.setPosition(position); }
    std::size_t progressPosition() override { return progress_.position(); }
    void enterBusy() override { logic.enterBusy(); }
    void leaveBusy() override { logic.leaveBusy(); }
    void waitForEvents() override {
        std::unique_lock lock(mutex_);
        // The flag keeps a wake that arrives before the wait begins; with the condition variable
        // alone it would be lost and the run would hang. It also sorts out spurious wakeups.
        // Several wakes before one wait count as one, so the waiter has to look at everything that
        // is ready and not at one item per wake.
        woken_.wait(lock, [this] { return wakePending_; });
        wakePending_ = false;
    }
    void wake() override {
        {
            std::lock_guard lock(mutex_);
            wakePending_ = true;
        }
        // Notified after the lock is released, so the woken thread doesn't run straight into a
        // mutex still held here.
        woken_.notify_one();
    }
    std::optional<std::u16string> chooseFolder() override {
        calls.push_back("folder chooser");
        return folderAnswer;
    }
    bool confirm(const std::u16string&, const std::u16string&) override {
        calls.push_back("question");
        // The hook comes after the call is recorded and before the answer is given, so what it
        // does falls inside the open question. An exception from it leaves confirm() as a failing
        // box's would.
        if (onQuestion)
            onQuestion();
        return confirmAnswer;
    }
    void notify(const std::u16string&, const std::u16string&) override {
        calls.push_back("done notice");
        if (onNotice)
            onNotice();
    }

private:
    runs::ProgressRange progress_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wakePending_ = false;
};

class WindowLogic : public ::testing::Test {
protected:
    std::u16string writeList(const char* name, const char* bytes) {
        return u16(tree.write(name, bytes));
    }

    TempTree tree;
    RecordingWindow window;
    // Bound to the window's own logic, so it must stay declared after the window.
    MainWindowLogic& logic = window.logic;
};

TEST(CountCaption, isPlainDigitsAndTheText) {
    EXPECT_EQ(countCaption(0), u"0 bilder i vald fil:");
    EXPECT_EQ(countCaption(12), u"12 bilder i vald fil:");
    // Large numbers get no grouping marks, whatever the user's locale.
    EXPECT_EQ(countCaption(1234567), u"1234567 bilder i vald fil:");
}

TEST_F(WindowLogic, cancellingTheOpenDialogChangesNothing) {
    logic.click(WindowButton::ChooseList);
    // Nothing follows the colon because no list has been named yet, so the dialog has no last path
    // to start from.
    EXPECT_THAT(window.calls, ElementsAre("open dialog:"));
    EXPECT_THAT(window.entries, ElementsAre(u"old"));
    EXPECT_EQ(window.caption, kNoListCaption);
}

TEST_F(WindowLogic, loadReplacesTheListThenSetsTheCaptionAndTheDialogReopensThere) {
    const std::u16string file = writeList("list.txt", "a.jpg\r\nb.jpg\r\n");
    window.openAnswer = file;
    logic.click(WindowButton::ChooseList);
    // The second click is cancelled and serves just to show which path the dialog is offered after
    // a load.
    window.openAnswer.reset();
    logic.click(WindowButton::ChooseList);
    EXPECT_THAT(window.calls,
                ElementsAre("open dialog:", "entries", "caption", "open dialog:" + narrow(file)));
    // Two lines with CRLF ends give two entries: the line end after b.jpg doesn't start a third,
    // and no carriage return stays in the names.
    EXPECT_THAT(window.entries, ElementsAre(u"a.jpg", u"b.jpg"));
    EXPECT_EQ(window.caption, u"2 bilder i vald fil:");
}

// The failure display: the message with its closing full stop under the title
// made from the program's name; list, caption and buttons as they were.
TEST_F(WindowLogic, aFailedLoadIsShownAndChangesNothingButTheDialogsName) {
    const std::u16string missing = u16(tree.path("saknas.txt"));
    window.openAnswer = missing;
    logic.click(WindowButton::ChooseList);
    ASSERT_EQ(window.failures.size(), 1u);
    EXPECT_EQ(window.failures[0].title, u"Fennotra");
    const std::u16string& text = window.failures[0].text;
    // The middle of the message is the system's own reason, which varies, so just its fixed start
    // and its end are compared.
    EXPECT_TRUE(text.starts_with(u"Cannot open file \"" + missing + u"\". ")) << narrow(text);
    EXPECT_TRUE(text.ends_with(u".")) << narrow(text);
    EXPECT_THAT(window.entries, ElementsAre(u"old"));
    EXPECT_EQ(window.caption, kNoListCaption);
    EXPECT_FALSE(logic.busy());

    window.openAnswer.reset();
    logic.click(WindowButton::ChooseList);
    // The name is remembered even though the load failed, so the user can correct a path without
    // finding the folder again.
    EXPECT_EQ(window.calls.back(), "open dialog:" + narrow(missing));
}

TEST_F(WindowLogic, aFailureFromElsewhereIsShownTheSameWayAndNothingIsShownForNone) {
    logic.showFailure(std::make_exception_ptr(std::runtime_error("Not found?")));
    logic.showFailure(nullptr);
    // One box for two calls: the null pointer stands for "no failure" and must not produce an
    // empty box.
    ASSERT_EQ(window.failures.size(), 1u);
    // The full stop is added even after a question mark, so "Not found?" is shown as "Not
    // found?.".
    EXPECT_EQ(window.failures[0].text, u"Not found?.");
    EXPECT_EQ(window.failures[0].title, u"Fennotra");
}

TEST_F(WindowLogic, theBusyStateShowsTheCursorFirstAndTakesEventsInBeforeItEnds) {
    window.enterBusy();
    EXPECT_TRUE(logic.busy());
    window.leaveBusy();
    EXPECT_FALSE(logic.busy());
    // Pending events are taken in between the disabling and the enabling, so clicks queued up
    // during the run meet disabled buttons and can't start another one. If the buttons were
    // enabled first, such a click would act.
    EXPECT_THAT(window.calls,
                ElementsAre("wait cursor", "disable BitBtn1", "disable BitBtn2", "disable BitBtn3",
                            "disable Button7", "events", "default cursor", "enable BitBtn1",
                            "enable BitBtn2", "enable BitBtn3", "enable Button7"));
}

// BitBtn2 and BitBtn3 are runs: a close asked for while one is in progress
// (the window handles events during a copy run) waits for its done notice.
TEST_F(WindowLogic, aCloseDuringARunActsOnlyAfterTheRunAndItsNotice) {
    const struct {
        const char* name;
        WindowButton button;
    } cases[] = {{"copy", WindowButton::Copy}, {"delete", WindowButton::Delete}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow running;
        // A missing file is enough for a full run: it ends as an error line in the list, not as a
        // failure, so the notice still comes and nothing on disk has to be prepared.
        running.entries = {u16(tree.path(std::string("saknas-") + c.name))};
        running.folderAnswer = u16(tree.mkdir(std::string("out-") + c.name));
        // Asks for a close from inside the question, when the run has already begun although the
        // busy state hasn't. The delete asks twice and so gets two requests, which still have to
        // wait.
        running.onQuestion = [&] {
            if (running.calls.back() == "question")
                running.closeWindow();
        };
        // Checked at the notice itself, because afterwards the window is closed either way and the
        // order could no longer be seen.
        running.onNotice = [&] { EXPECT_FALSE(running.closed); };
        running.logic.click(c.button);
        EXPECT_TRUE(running.closed);
        // The waiting request is carried out by another closeWindow() from the logic, after the
        // done notice.
        EXPECT_EQ(running.calls.back(), "close box");
        EXPECT_TRUE(running.entries[0].starts_with(u"ERROR - file not found: "));
        EXPECT_THAT(running.failures, IsEmpty());
    }
}

TEST_F(WindowLogic, button7ClosesAtOnce) {
    logic.click(WindowButton::Close);
    // The flag is set just where closeRequested() grants the close, so this also shows that the
    // button's own handler doesn't count as a run to wait for.
    EXPECT_TRUE(window.closed);
}

TEST_F(WindowLogic, aFailedRunIsShownAndAWaitingCloseStillActs) {
    window.entries = {u"a.jpg"};
    window.folderAnswer = u16(tree.mkdir("out"));
    // The close request comes first and the failure second, inside one handler, so the test covers
    // a run that never gets to its normal end.
    window.onQuestion = [&] {
        window.closeWindow();
        throw std::runtime_error("the question box failed");
    };
    logic.click(WindowButton::Copy);
    ASSERT_EQ(window.failures.size(), 1u);
    EXPECT_EQ(window.failures[0].text, u"the question box failed.");
    // Shown and then closed: the failure neither cancels the waiting request nor leaves the run
    // marked as in progress, which would block later closes.
    EXPECT_TRUE(window.closed);
    EXPECT_FALSE(logic.runInProgress());
}

TEST(HandlerRunner, aFailureThatCannotBeShownDoesNotEscape) {
    HandlerRunner runner;
    // The return value tells the caller to close now. Here the handler fails and so does the
    // display of that failure, yet run() has to return normally and still report the request made
    // in between.
    const bool closeNow = runner.run(
        HandlerRunner::Kind::Run,
        [&] {
            runner.closeRequested();
            throw std::runtime_error("flush failed");
        },
        [&](std::exception_ptr) { throw std::runtime_error("the box failed too"); });
    EXPECT_TRUE(closeNow);
    // Once acted on, the request is spent.
    EXPECT_FALSE(runner.run(
        HandlerRunner::Kind::Plain, [] {}, [](std::exception_ptr) {}));
}

// Made for each request: what can be done right now.
TEST_F(WindowLogic, theListMenuOffersWhatCanBeDoneNow) {
    // The three items depend on different things: copying a line on a selection, copying
    // everything on the list having lines, saving on no run being busy. An empty list can
    // therefore still be saved, and during a run copying still works.
    const struct {
        const char* state;
        std::vector<std::u16string> entries;
        std::optional<std::size_t> selection;
        bool busy;
        std::vector<bool> enabled; // copy line, copy all, save
    } cases[] = {
        {"empty list", {}, std::nullopt, false, {false, false, true}},
        {"lines, none selected", {u"a", u"b"}, std::nullopt, false, {false, true, true}},
        {"a line selected", {u"a", u"b"}, 1, false, {true, true, true}},
        {"during a run", {u"a"}, 0, true, {true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        RecordingWindow shown;
        shown.entries = c.entries;
        shown.selection = c.selection;
        // Entered through the window, as a run does it, so the menu is asked for in the same
        // state.
        if (c.busy)
            shown.enterBusy();
        const std::vector<ListMenuItem> menu = shown.logic.listMenu();
        ASSERT_EQ(menu.size(), 3u);
        for (std::size_t i = 0; i < menu.size(); ++i)
            EXPECT_EQ(menu[i].enabled, c.enabled[i]) << i;
    }
    // The texts and shortcuts are the same in any state, so one menu from the untouched window is
    // enough. An item without a shortcut gives an empty text.
    const std::vector<ListMenuItem> menu = logic.listMenu();
    EXPECT_EQ(std::u16string(menu[0].text), u"Kopiera rad");
    EXPECT_EQ(std::u16string(shortcutText(menu[0].shortcut)), u"Ctrl+C");
    EXPECT_EQ(std::u16string(menu[1].text), u"Kopiera alla rader");
    EXPECT_EQ(std::u16string(shortcutText(menu[1].shortcut)), u"");
    EXPECT_EQ(std::u16string(menu[2].text), u"Spara listan som...");
    EXPECT_EQ(std::u16string(shortcutText(menu[2].shortcut)), u"Ctrl+S");
}

// A name's byte that was not UTF-8 goes to the clipboard as U+FFFD.
TEST_F(WindowLogic, copyingPutsTheSelectedLineOrAllLinesOnTheClipboard) {
    // The second line holds a lone low surrogate, DC00 plus the byte E9. It isn't valid UTF-16
    // text, so it must be replaced before other programs get it.
    window.entries = {u"OK - file: a.jpg copied", u"ERROR - b\xDCE9.jpg"};
    logic.listCommand(ListCommand::CopyLine);
    EXPECT_THAT(window.calls, IsEmpty()) << "nothing is selected";

    window.selection = 1;
    logic.listCommand(ListCommand::CopyLine);
    EXPECT_EQ(window.clipboard, u"ERROR - b\uFFFD.jpg");

#ifdef _WIN32
    const std::u16string end = u"\r\n";
#else
    const std::u16string end = u"\n";
#endif
    // Each line gets the platform's line end, the last one included, so two lines give two ends.
    logic.listCommand(ListCommand::CopyAllLines);
    EXPECT_EQ(window.clipboard, u"OK - file: a.jpg copied" + end + u"ERROR - b\uFFFD.jpg" + end);
}

TEST_F(WindowLogic, savingWritesAReportThatLoadsBackIntoTheSameLines) {
    const std::u16string list = writeList("lists/list.txt", "a.jpg\r\n");
    window.openAnswer = list;
    logic.click(WindowButton::ChooseList);
    // Replaces the lines behind the logic's back, as a finished run would, so the report must come
    // from what the window shows now and not from the file loaded earlier.
    window.entries = {u"OK - file: a.jpg copied to b", u"ERROR - file not found: c\u00E5"};
    const std::u16string report = u16(tree.path("lists/report.txt"));
    window.saveAnswer = report;
    logic.listCommand(ListCommand::SaveList);
    EXPECT_THAT(window.failures, IsEmpty());
    // The save dialog gets the folder of the loaded list without its file name, so the report
    // isn't offered the list's own name.
    EXPECT_EQ(window.calls.back(), "save dialog:" + narrow(u16(tree.path("lists"))));
    // Read back with the real loader, so the encoding is tested as well: the å in the second line
    // would differ if writer and reader disagreed.
    EXPECT_EQ(listfile::allEntries(listfile::loadListFile(report)),
              (std::vector<std::u16string>{u"OK - file: a.jpg copied to b",
                                           u"ERROR - file not found: c\u00E5"}));
}

TEST_F(WindowLogic, aSaveThatFailsIsShownAndACancelledOneWritesNothing) {
    logic.listCommand(ListCommand::SaveList);
    // Without a list loaded before, there is no folder to suggest and the text after the colon is
    // empty.
    EXPECT_THAT(window.calls, ElementsAre("save dialog:"));
    EXPECT_THAT(window.failures, IsEmpty());

    // The folder "no folder" is not created, so the file can't be opened for writing whatever
    // rights the user running the tests has.
    const std::u16string nowhere = u16(tree.path("no folder") / "report.txt");
    window.saveAnswer = nowhere;
    logic.listCommand(ListCommand::SaveList);
    ASSERT_EQ(window.failures.size(), 1u);
    EXPECT_TRUE(window.failures[0].text.starts_with(u"Cannot save file \"" + nowhere + u"\". "))
        << narrow(window.failures[0].text);
}

// Its dialog would hold the run up.
TEST_F(WindowLogic, nothingIsSavedDuringARun) {
    window.saveAnswer = u16(tree.path("report.txt"));
    window.enterBusy();
    // Entering the busy state has itself recorded the cursor and the buttons; without clearing,
    // the check below couldn't tell a dialog from these.
    window.calls.clear();
    logic.listCommand(ListCommand::SaveList);
    EXPECT_THAT(window.calls, IsEmpty());
}

TEST_F(WindowLogic, aDroppedOrNamedListLoadsAsTheOpenDialogsChoiceWould) {
    const std::u16string file = writeList("dropped.txt", "x.jpg\n");
    logic.loadListFileAt(file);
    // The same two steps in the same order as after the dialog, but with no dialog call, since the
    // path is already known.
    EXPECT_THAT(window.calls, ElementsAre("entries", "caption"));
    EXPECT_THAT(window.entries, ElementsAre(u"x.jpg"));
    logic.click(WindowButton::ChooseList);
    // A list loaded this way counts as the last path for the dialog too.
    EXPECT_EQ(window.calls.back(), "open dialog:" + narrow(file));

    const std::u16string missing = u16(tree.path("saknas.txt"));
    logic.loadListFileAt(missing);
    ASSERT_EQ(window.failures.size(), 1u);
    EXPECT_TRUE(window.failures[0].text.starts_with(u"Cannot open file \"" + missing + u"\". "));
    // The failed load leaves the lines of the one before it, just as with the dialog.
    EXPECT_THAT(window.entries, ElementsAre(u"x.jpg"));
}

TEST_F(WindowLogic, aDropDuringARunOrOfNoPathIsRefused) {
    const std::u16string file = writeList("dropped.txt", "x.jpg\n");
    logic.loadListFileAt(u"");
    window.enterBusy();
    window.calls.clear();
    logic.loadListFileAt(file);
    EXPECT_THAT(window.calls, IsEmpty());
    // Covers both attempts: neither the empty path nor the drop during the busy state has replaced
    // the line from the start.
    EXPECT_THAT(window.entries, ElementsAre(u"old"));
}

TEST_F(WindowLogic, aDropOfOneFileIsTakenWhenNoRunIsBusy) {
    const std::u16string file = writeList("dropped.txt", "x.jpg\n");
    const std::u16string other = writeList("annan.txt", "y.jpg\n");
    // A drop is taken when it holds exactly one path, that path isn't empty and no run is busy;
    // each of the other rows breaks one of these conditions.
    const struct {
        const char* what;
        std::vector<std::u16string> files;
        bool busy;
        bool taken;
    } cases[] = {
        {"one file", {file}, false, true},
        {"two files", {file, other}, false, false},
        {"nothing", {}, false, false},
        {"something that is no local file", {u""}, false, false},
        {"one file during a run", {file}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListDrop drop(logic);
        if (c.busy)
            window.enterBusy();
        EXPECT_EQ(drop.accepts(c.files), c.taken);
        // accepts() answers while the drag is still going on and take() when the file is let go.
        // They must agree, or the pointer would promise what the drop then refuses.
        EXPECT_EQ(drop.take(c.files), c.taken);
        if (c.busy)
            window.leaveBusy();
        window.calls.clear();
        drop.loadDropped();
        EXPECT_EQ(window.calls.empty(), !c.taken);
    }
}

// Nothing loads while the drop goes on; afterwards the file the last drop
// took, once, unless a run started meanwhile.
TEST_F(WindowLogic, aDroppedFileLoadsOnlyOnceTheDropIsOver) {
    const std::vector<std::u16string> first{writeList("dropped.txt", "x.jpg\n")};
    const std::vector<std::u16string> second{writeList("annan.txt", "y.jpg\n")};
    ListDrop drop(logic);
    ASSERT_TRUE(drop.take(first));
    // The second take() replaces the first, so one file waits at a time: y.jpg is loaded below and
    // x.jpg is not.
    ASSERT_TRUE(drop.take(second));
    EXPECT_THAT(window.calls, IsEmpty());
    drop.loadDropped();
    // The second call finds nothing waiting, because loading uses the file up; otherwise the
    // record would show "entries" and "caption" twice.
    drop.loadDropped();
    EXPECT_THAT(window.calls, ElementsAre("entries", "caption"));
    EXPECT_THAT(window.entries, ElementsAre(u"y.jpg"));

    ASSERT_TRUE(drop.take(first));
    // The file was taken while no run was busy, so take() had no reason to refuse. The state has
    // to be looked at again when loading, or the list would be replaced under a run that is
    // working through it.
    window.enterBusy();
    window.calls.clear();
    drop.loadDropped();
    EXPECT_THAT(window.calls, IsEmpty());
    EXPECT_THAT(window.entries, ElementsAre(u"y.jpg"));
}

} // namespace
} // namespace fennotra::ui
