// The copy run and the delete run started by clicks on the real buttons, over
// a temporary tree, with the dialogs answered from a script.
#include "fs/fs.h"
#include "tests/support/error_codes.h"
#include "tests/ui/ui_support.h"
#include "text/utf8.h"
#include "ui/qt/QtDialogs.h"

#include <QAbstractItemModel>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace fennotra::testing {
namespace {

// Expected lines build their error wording through fs::systemErrorText instead of spelling it out,
// so the tests fix no message text of their own. The result is UTF-8 because shownEntries returns
// std::string.
std::string errorText(fs::ErrorCode code) {
    return text::toUtf8(fs::systemErrorText(code));
}

// The two strings stand in the order in which notify takes them in the X11 test below. The copy
// run and the delete run are both expected to end with this one notice.
const Box kDoneNotice{"Färdig!", "Information"};

// Four entries give four outcomes in one run: a copy, a name collision, a copy after a failure and
// a missing file. Both x.jpg files map to out/x.jpg, so the second must be refused and the run
// must still go on to c.jpg.
TEST_F(WindowTest, copyRunByClickingBitBtn2) {
    const auto first = tree.write("src/a/x.jpg", "first");
    const auto sameName = tree.write("src/b/x.jpg", "second");
    const auto other = tree.write("src/c.jpg", "third");
    // The path is made up but no file is written there, which gives the "file not found" line.
    const auto missing = tree.path("src/missing.jpg");
    const auto out = tree.mkdir("out");
    loadList({first.string(), sameName.string(), other.string(), missing.string()});

    // The answers are queued before the click because the whole run, dialogs included, happens
    // inside it. That is also why the checks after the click need no waiting.
    dialogs.folderAnswers.push_back(qpath(out));
    dialogs.confirmAnswers.push_back(true);
    // The window handles its events while the workers copy; look at it each
    // time it does.
    QTimer watch;
    // A timer with interval 0 fires whenever the event loop has nothing else to do, so it samples
    // the window each time the run lets events through.
    watch.setInterval(0);
    // Keyed by progress position. A set folds repeated equal samples together, so one wrong state
    // at a position shows up as an extra member however many good samples there were.
    std::map<std::size_t, std::set<std::string>> statesByPosition;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { statesByPosition[window.progressPosition()].insert(open.busyState()); });
    std::string beforeRun, atNotice;
    // The question comes before the run, so the window must still be idle here. The sampling
    // starts at this point so that the idle time before the question stays out of the map.
    dialogs.onQuestion = [&] {
        beforeRun = open.busyState();
        watch.start();
    };
    dialogs.onNotice = [&] {
        // Stopped first, because the window is idle again at the notice and a sample taken now
        // would put an idle state among the busy ones.
        watch.stop();
        atNotice = open.busyState();
    };

    open.click("BitBtn2");

    const std::string copied = (out / "x.jpg").string();
    // Results replace the entries in place: four lines in, four lines out, in the same order.
    EXPECT_EQ(open.shownEntries(),
              (std::vector<std::string>{
                  "OK - file: " + first.string() + " copied to " + copied,
                  "ERROR - can not copy file: " + sameName.string() + " to " + copied + ": " +
                      errorText(kFileExistsError),
                  "OK - file: " + other.string() + " copied to " + (out / "c.jpg").string(),
                  "ERROR - file not found: " + missing.string(),
              }));
    // Still "first": the colliding entry from src/b was refused and did not overwrite the earlier
    // copy.
    EXPECT_EQ(readBytes(out / "x.jpg"), "first");
    EXPECT_EQ(readBytes(out / "c.jpg"), "third");

    EXPECT_EQ(dialogs.foldersAsked, 1);
    // The question shows the chosen folder with a slash added, and the \r characters are part of
    // the expected text.
    EXPECT_EQ(dialogs.questions, (std::vector<Box>{{"Detta kopierar alla bilder i listan till " +
                                                        qpath(out) + "/\r\rFortsätta?",
                                                    "Fråga"}}));
    EXPECT_EQ(dialogs.notices, std::vector<Box>{kDoneNotice});

    EXPECT_EQ(beforeRun, kIdle);
    // Busy whenever it handles events: before the first line is replaced and
    // once more after the last, when the window takes in what came meanwhile.
    const std::set<std::string> busy{kBusy};
    // If position 0 was never sampled, operator[] adds an empty set here and the comparison fails,
    // so this also proves that events were handled at that position.
    EXPECT_EQ(statesByPosition[0], busy);
    EXPECT_EQ(statesByPosition[4], busy);
    // Positions 1 to 3 may pass without a sample, so they are not required to be in the map; those
    // that are must be busy throughout.
    for (const auto& [position, states] : statesByPosition)
        EXPECT_EQ(states, busy) << "at position " << position;
    EXPECT_EQ(atNotice, kIdle);
    EXPECT_EQ(open.busyState(), kIdle);

    auto* bar = open.child<QProgressBar>("ProgressBar1");
    // Failed entries count as progress too: two copies and two errors bring the position to 4.
    EXPECT_EQ(window.progressPosition(), 4u);
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), 4);
    // The caption counts entries, not successes, so the two errors leave it at 4.
    EXPECT_EQ(open.caption(), QString("4 bilder i vald fil:"));
    EXPECT_TRUE(open.failures.empty());
}

// The list names a.jpg twice and also a folder. The first a.jpg entry removes the file, so the
// second finds nothing, and the folder is reported as not found and left in place.
TEST_F(WindowTest, deleteRunByClickingBitBtn3) {
    const auto a = tree.write("a.jpg", "a");
    const auto b = tree.write("b.jpg", "b");
    const auto folder = tree.mkdir("folder");
    loadList({a.string(), b.string(), a.string(), folder.string()});

    // A delete run asks twice before it starts, so it needs two answers.
    dialogs.confirmAnswers = {true, true};
    // Look at the window as each entry is replaced.
    std::vector<std::string> states;
    // The model emits dataChanged when an entry is replaced, which gives one look at the window
    // per entry without a timer.
    const QMetaObject::Connection watch = QObject::connect(
        open.child<QListView>("ListBox1")->model(), &QAbstractItemModel::dataChanged,
        [&] { states.push_back(open.busyState()); });
    std::string atNotice;
    dialogs.onNotice = [&] { atNotice = open.busyState(); };

    open.click("BitBtn3");
    // The window belongs to the fixture and outlives this function, while the lambda writes to the
    // local `states`. Without the disconnect a later change to the list would write to a dead
    // vector.
    QObject::disconnect(watch);

    EXPECT_EQ(open.shownEntries(), (std::vector<std::string>{
                                       "OK - file: " + a.string() + " deleted",
                                       "OK - file: " + b.string() + " deleted",
                                       "ERROR - file not found: " + a.string(),
                                       "ERROR - file not found: " + folder.string(),
                                   }));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    EXPECT_EQ(dialogs.questions,
              (std::vector<Box>{{"Radera alla filer i listan?", "Fråga"},
                                {"OBS! Alla filer i listan raderas!\r\rFortsätta?", "Fråga"}}));
    EXPECT_EQ(dialogs.notices, std::vector<Box>{kDoneNotice});
    // Exactly four samples, all busy: each entry was replaced once, and the window was not
    // released between entries.
    EXPECT_EQ(states, std::vector<std::string>(4, kBusy));
    EXPECT_EQ(atNotice, kIdle);
    EXPECT_EQ(open.busyState(), kIdle);
    EXPECT_EQ(window.progressPosition(), 4u);
    EXPECT_EQ(open.child<QProgressBar>("ProgressBar1")->value(), 4);
    EXPECT_TRUE(open.failures.empty());
}

TEST_F(WindowTest, emptyListStillAsksAndEndsWithTheDoneNotice) {
    loadList({});
    dialogs.folderAnswers.push_back(qpath(tree.mkdir("out")));
    // One answer for the copy question and two for the delete questions. With a notice per run
    // that makes the three questions and two notices checked below.
    dialogs.confirmAnswers = {true, true, true};
    open.click("BitBtn2");
    open.click("BitBtn3");
    EXPECT_EQ(dialogs.questions.size(), 3u);
    EXPECT_EQ(dialogs.notices.size(), 2u);
    EXPECT_EQ(window.progressPosition(), 0u);
    auto* bar = open.child<QProgressBar>("ProgressBar1");
    // QProgressBar draws a moving busy bar when minimum and maximum are both 0, so an empty list
    // must still leave a maximum above the minimum.
    EXPECT_EQ(bar->value(), bar->minimum()) << "an empty bar, not a busy one";
    EXPECT_GT(bar->maximum(), bar->minimum());
    EXPECT_EQ(open.busyState(), kIdle);
}

// All cases share one window, one picture and one target folder. Each must therefore leave
// everything as loaded, or the cases after it fail as well.
TEST_F(WindowTest, cancellingAnyDialogChangesNothing) {
    const auto picture = tree.write("a.jpg", "a");
    const auto out = tree.mkdir("out");
    loadList({picture.string()});
    const std::vector<std::string> loaded = open.shownEntries();

    // An empty optional stands for a cancelled dialog. In rows whose button does not open that
    // dialog the field is also empty, but the loop does not queue it.
    const struct {
        const char* what;
        const char* button;
        std::optional<QString> open;
        std::optional<QString> folder;
        // The number of answers is also the number of questions expected: {true, false} means two
        // questions, and an empty queue means that none is reached.
        std::deque<bool> answers;
    } cases[] = {
        {"open dialog cancelled", "BitBtn1", std::nullopt, {}, {}},
        {"folder chooser cancelled", "BitBtn2", {}, std::nullopt, {}},
        {"copy question answered No", "BitBtn2", {}, qpath(out), {false}},
        {"first delete question answered No", "BitBtn3", {}, {}, {false}},
        {"second delete question answered No", "BitBtn3", {}, {}, {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake dialogs keep adding to this record, so it has to start empty for the count in
        // each case.
        dialogs.questions.clear();
        // One side is made a std::string so that the text is compared; == on two const char* would
        // compare addresses.
        if (c.button == std::string("BitBtn1"))
            dialogs.openAnswers.push_back(c.open);
        if (c.button == std::string("BitBtn2"))
            dialogs.folderAnswers.push_back(c.folder);
        dialogs.confirmAnswers = c.answers;

        open.click(c.button);

        EXPECT_EQ(dialogs.questions.size(), c.answers.size()) << "no further question";
        EXPECT_EQ(open.shownEntries(), loaded);
        EXPECT_EQ(open.caption(), QString("1 bilder i vald fil:"));
        // 100 is the maximum a QProgressBar starts with. A run over this one-entry list would have
        // set it to 1, so 100 shows that no run began.
        EXPECT_EQ(open.child<QProgressBar>("ProgressBar1")->maximum(), 100) << "bar untouched";
        EXPECT_EQ(window.progressPosition(), 0u);
        EXPECT_EQ(open.busyState(), kIdle);
        EXPECT_TRUE(dialogs.notices.empty());
        EXPECT_TRUE(std::filesystem::exists(picture));
        EXPECT_TRUE(std::filesystem::is_empty(out));
        EXPECT_TRUE(open.failures.empty());
    }
}

// Each case builds its own tree and window instead of using the fixture, because a failure hook or
// a deleted file left by one case would spoil the next.
TEST(WindowRunFailures, reachTheFailureHandlerAndLeaveTheWindowUsable) {
    const struct {
        const char* what;
        const char* button;
        // Sets the failure up; returns the failure message expected.
        std::function<std::string(OpenWindow&, const TempTree&)> arrange;
        // Tells whether the failure comes after the entries were worked through, as with the
        // notice, or before the run touched them, as with the folder chooser.
        bool entriesReplaced;
    } cases[] = {
        {"the folder chooser fails", "BitBtn2",
         [](OpenWindow& open, const TempTree&) {
             // The chooser opens before anything is copied, so the exception must leave the list
             // as it was loaded.
             open.dialogs->onFolder = [] { throw std::runtime_error("chooser broke"); };
             return std::string("chooser broke");
         },
         false},
        {"the done notice fails", "BitBtn3",
         [](OpenWindow& open, const TempTree&) {
             open.dialogs->confirmAnswers = {true, true};
             // The notice comes after the run, so the entries already carry their results when
             // this throws.
             open.dialogs->onNotice = [] { throw std::runtime_error("notice broke"); };
             return std::string("notice broke");
         },
         true},
        {"the target folder vanishes during the copy", "BitBtn2",
         [](OpenWindow& open, const TempTree& tree) {
             const auto out = tree.mkdir("out");
             open.dialogs->folderAnswers.push_back(qpath(out));
             open.dialogs->confirmAnswers = {true};
             // Runs at the first entry, while the window handles its events.
             open.dialogs->onQuestion = [out] {
                 // Queued while the question is up, the removal runs when the run first handles
                 // events. `out` is captured by value because the arranging function has returned
                 // by then and its local is gone.
                 QTimer::singleShot(0, [out] { std::filesystem::remove_all(out); });
             };
             // The copy run reports the lost folder when it flushes it. The expected text has the
             // folder with a slash added, followed by the system's wording for ENOENT.
             return "Cannot flush folder \"" + out.string() + "/\". " + errorText(ENOENT);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        OpenWindow open;
        const auto picture = tree.write("a.jpg", "a");
        // The same picture is listed twice so that the first and the last entry can be checked
        // alike. In a delete run the second one ends as "not found", which still differs from the
        // loaded path.
        loadList(open, tree, {picture.string(), picture.string()});
        const std::string expected = c.arrange(open, tree);

        open.click(c.button);

        // The window adds a full stop to the exception's text: "chooser broke" is shown as
        // "chooser broke."
        EXPECT_EQ(open.failures, std::vector<std::string>{expected + "."});
        EXPECT_EQ(open.busyState(), kIdle);
        const std::vector<std::string> entries = open.shownEntries();
        // Replaced means that the line no longer equals the loaded path; whether the result was OK
        // or an error does not matter here.
        EXPECT_EQ(entries.front() != picture.string(), c.entriesReplaced);
        EXPECT_EQ(entries.back() != picture.string(), c.entriesReplaced);

        // Still usable: a list loads again.
        open.failures.clear();
        // loadList checks that no failure is on record, which is why the list of failures has to
        // be cleared before this call.
        loadList(open, tree, {"b.jpg"});
    }
}

// A close request that arrives in mid-run must not cut the run short or hide the window. It takes
// effect once the run is done and the notice has been answered.
TEST(WindowClosingDuringARun, closesOnlyAfterTheRunAndItsNotice) {
    const struct {
        const char* run;
        const char* button;
    } cases[] = {{"copy", "BitBtn2"}, {"delete", "BitBtn3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        TempTree tree;
        OpenWindow open;
        std::vector<std::string> lines;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            lines.push_back(tree.write(name, name).string());
        loadList(open, tree, lines);
        // Both runs get the same script. The delete run opens no folder chooser and the copy run
        // asks one question, so some answers stay unused.
        open.dialogs->folderAnswers.push_back(qpath(tree.mkdir("out")));
        open.dialogs->confirmAnswers = {true, true};

        // The close request comes in as soon as the window handles events.
        bool closeAsked = false;
        std::string stateWhenAsked;
        open.dialogs->onQuestion = [&] {
            // The zero timer fires when events are next handled, which is during the run. With the
            // window as its context object, the timer is dropped if the window is destroyed first.
            QTimer::singleShot(0, open.window.get(), [&] {
                closeAsked = true;
                stateWhenAsked = open.busyState();
                open.window->close();
            });
        };
        std::vector<bool> askedAtEachEntry;
        // Records at each replaced entry whether the close request had been handled by then.
        const QMetaObject::Connection watch = QObject::connect(
            open.child<QListView>("ListBox1")->model(), &QAbstractItemModel::dataChanged,
            [&] { askedAtEachEntry.push_back(closeAsked); });
        bool visibleAtNotice = false;
        bool askedAtNotice = false;
        open.dialogs->onNotice = [&] {
            visibleAtNotice = open.window->isVisible();
            askedAtNotice = closeAsked;
        };

        open.click(c.button);
        QObject::disconnect(watch);

        // Three times true means that the request was handled before the first entry was replaced,
        // so the window took events from the start of the run.
        EXPECT_EQ(askedAtEachEntry, std::vector<bool>(3, true)) << "taken in during the run";
        EXPECT_TRUE(askedAtNotice) << "taken in before the notice blocks the window";
        EXPECT_EQ(stateWhenAsked, kBusy);
        EXPECT_TRUE(visibleAtNotice);
        EXPECT_EQ(open.shownEntries().size(), 3u);
        // All three lines must be OK: had the close stopped the run, the later entries would still
        // be bare paths.
        for (const std::string& entry : open.shownEntries())
            EXPECT_EQ(entry.rfind("OK - file: ", 0), 0u) << entry;
        EXPECT_FALSE(open.window->isVisible()) << "closed once the notice was answered";
    }
}

#if QT_CONFIG(xcb)
// The window manager's side of X11: its close box is a WM_DELETE_WINDOW
// message to the window. A mark sent after it tells when Qt has read both.
class X11WindowManager final : public QAbstractNativeEventFilter {
public:
    // The atoms are looked up through connection_, so that member has to be initialised first; the
    // order of the member declarations sees to it.
    explicit X11WindowManager(xcb_connection_t* connection)
        : connection_(connection), protocols_(atom("WM_PROTOCOLS")),
          deleteWindow_(atom("WM_DELETE_WINDOW")), mark_(atom("FENNOTRA_TEST_MARK")) {
        // From here on the filter sees the native events that Qt reads. The base class destructor
        // removes it again.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // Presses the close box of `window` and returns once Qt has read it.
    void pressCloseBox(const QWidget& window) {
        // One object serves several presses, so the flag from the press before must be cleared.
        markSeen_ = false;
        const auto target = static_cast<xcb_window_t>(window.winId());
        // The X server delivers messages sent over one connection in order, so once the mark has
        // been read the close request before it has been read too.
        send(target, protocols_, deleteWindow_);
        send(target, mark_, 0);
        // xcb keeps requests in a buffer; without the flush they might not leave before the wait
        // below.
        xcb_flush(connection_);
        const QDeadlineTimer patience(kPatience);
        // The deadline bounds the loop, so a mark that does not arrive fails the assertion below
        // instead of hanging the test.
        while (!markSeen_ && !patience.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(markSeen_) << "the close request never came back from the X server";
    }

    // Returning true keeps the event from Qt, false passes it on. The mark alone is swallowed; the
    // close request must get through to Qt.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // The cast below is valid for xcb events, so other event types have to leave here.
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The server sets the top bit of the type on events that came through a send request, as
        // these did. Masked, 161 becomes 33, which is XCB_CLIENT_MESSAGE.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        if (static_cast<const xcb_client_message_event_t*>(message)->type == mark_) {
            markSeen_ = true;
            return true;
        }
        return false;
    }

private:
    // The 0 asks the server to create the name if it does not exist yet, which the test's own mark
    // needs. An error gives no reply and ends as XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name) {
        const auto cookie =
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        // xcb hands over the reply in malloc'ed memory that the caller must free; free accepts the
        // null of a failed request.
        std::free(reply);
        return found;
    }

    // A WM_PROTOCOLS message carries the protocol atom in its first data word and a time in its
    // second. The mark uses the same layout, but the filter looks at its type alone.
    void send(xcb_window_t window, xcb_atom_t type, xcb_atom_t first) {
        // Zeroing the struct matters because the whole 32-byte event is sent, including the data
        // words not set here.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        event.data.data32[0] = first;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server sends the event to the client that created the
        // window, whichever events that client selected.
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
    }

    xcb_connection_t* connection_;
    xcb_atom_t protocols_;
    xcb_atom_t deleteWindow_;
    xcb_atom_t mark_;
    bool markSeen_ = false;
};
#endif

// The window manager's close box pressed while the real done notice is up,
// modal over the window: Qt drops a close request for a window such a box
// blocks, yet the run is not over until the notice is answered. Runs on an X
// server (ui_close_box_under_x11); skipped on other platforms.
TEST(WindowClosingDuringARun, theCloseBoxPressedWhileTheNoticeIsUpClosesOnceItIsAnswered) {
#if QT_CONFIG(xcb)
    // Null when Qt runs on another platform plugin, such as offscreen; the test is then skipped.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        GTEST_SKIP() << "needs an X11 display";
    X11WindowManager windowManager(x11->connection());
    // Without a run the close box closes at once: the press gets through.
    const struct {
        const char* when;
        bool duringNotice;
    } cases[] = {{"with no run", false}, {"while the notice is up", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        TempTree tree;
        OpenWindow open;
        loadList(open, tree, {tree.write("a.jpg", "a").string()});
        // This case is the control: if the press did not close an idle window, the second case
        // would prove nothing.
        if (!c.duringNotice) {
            windowManager.pressCloseBox(*open.window);
            EXPECT_FALSE(open.window->isVisible());
            continue;
        }
        open.dialogs->folderAnswers.push_back(qpath(tree.mkdir("out")));
        open.dialogs->confirmAnswers = {true};
        bool visibleUntilAnswered = false;
        open.dialogs->onNotice = [&] {
            // Set up before notify is called, because notify does not return until the box is
            // answered.
            whenModalShows([&](QWidget* notice) {
                windowManager.pressCloseBox(*open.window);
                // Read after Qt has taken in the close request: both the window and the notice
                // must still be showing.
                visibleUntilAnswered = open.window->isVisible() && notice->isVisible();
                // Answers the box so that notify returns, the run ends and the close request that
                // was held back can take effect.
                static_cast<QMessageBox*>(notice)->button(QMessageBox::Ok)->click();
            });
            // The script hands over to the real message box here, because Qt blocks a window only
            // under a modal window that is really shown.
            ui::QtDialogs().notify(open.window.get(), "Färdig!", "Information");
        };
        open.click("BitBtn2");
        EXPECT_TRUE(visibleUntilAnswered);
        // rfind with start 0 can match at index 0 only, so this tests how the line begins.
        EXPECT_EQ(open.shownEntries().front().rfind("OK - file: ", 0), 0u);
        EXPECT_FALSE(open.window->isVisible()) << "closed once the notice was answered";
    }
#else
    GTEST_SKIP() << "needs X11";
#endif
}

} // namespace
} // namespace fennotra::testing
