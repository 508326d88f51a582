// The copy and the delete run as the window drives them: the questions, the
// bar's reset, the busy state and the done notice around the run's lines,
// over a window that records its calls as the runs' own tests do.
#include "fs/fs.h"
#include "fs/temporary_journal.h"
#include "runs/runs.h"
#include "tests/support/error_codes.h"
#include "tests/support/folder_names.h"
#include "tests/support/temp_tree.h"
#include "tests/ui_shared/recording_run_window.h"
#include "text/utf8.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fennotra::testing {
namespace {

namespace stdfs = std::filesystem;
using Calls = std::vector<std::string>;
using Entries = std::vector<std::u16string>;

// Runs the copy and the delete from the window logic's button handlers against real files in a
// temporary tree, then compares the window's recorded calls, the lines left in the list and the
// files on disk. A test first scripts the recording window with entries, a chosen folder and
// answers, and then calls start(); a question asked with no answer left fails the test. The
// expected call order comes from runCalls() or copyRunCalls(), while fixedOrder() drops from the
// recorded order what may vary between runs. Failures are injected by naming a recorded call that
// shall throw, or by changing the disk from inside one.
enum class RunKind { Copy, Delete };

// The button's handler, called directly: failures reach the test.
void start(RunKind run, RecordingRunWindow& window) {
    // Going through the logic's click() instead would turn a failure into an error box, which this
    // window ignores, and the tests that expect an exception would see none.
    if (run == RunKind::Copy)
        window.logic.BitBtn2Click();
    else
        window.logic.BitBtn3Click();
}

const char* name(RunKind run) {
    return run == RunKind::Copy ? "copy" : "delete";
}

std::string u8(const std::u16string& text) {
    return text::toUtf8(text);
}

// Built with the same boxCall() the window records with, so a question matches as one string, text
// and caption together. The target must already carry its trailing separator, as the run shows it
// that way.
std::string copyQuestion(const std::u16string& target) {
    return RecordingRunWindow::boxCall(
        "confirm", u"Detta kopierar alla bilder i listan till " + target + u"\r\rFortsätta?",
        u"Fråga");
}
// The delete asks two questions in this order, and a No to either ends it; the texts are spelled
// out here so that a change of wording fails the tests.
const std::string kDeleteQuestion1 =
    RecordingRunWindow::boxCall("confirm", u"Radera alla filer i listan?", u"Fråga");
const std::string kDeleteQuestion2 = RecordingRunWindow::boxCall(
    "confirm", u"OBS! Alla filer i listan raderas!\r\rFortsätta?", u"Fråga");
const std::string kDoneNotice = RecordingRunWindow::boxCall("notify", u"Färdig!", u"Information");

// The calls whose order is fixed: questions, the bar's reset, the busy state,
// then per entry in list order the bar's step and the line's replacement,
// and the end. Reads and waits may come anywhere in between.
Calls fixedOrder(const Calls& calls) {
    Calls fixed;
    for (const std::string& call : calls) {
        // How often the run reads the list or waits depends on how its workers get on, so these
        // calls differ from one run to the next and would make an exact comparison fail at random.
        const bool free = call == "entryCount" || call == "position?" || call == "waitForEvents" ||
                          call.rfind("entry(", 0) == 0;
        // The prefix is tested at position 0, so "entry(3)" is dropped while "entryCount" needs
        // its own comparison above; "replace(" and "position=" calls pass through with their order
        // kept.
        if (!free)
            fixed.push_back(call);
    }
    return fixed;
}

// The order for a run that shows each line as soon as its entry's turn comes. The bar is one ahead
// of the index: for a single line the result is the questions, position=0, max=1, enterBusy,
// position=1, replace(0, ...), leaveBusy and the notice. With no lines the loop adds nothing and
// the frame remains, which the empty list's test relies on for both kinds of run.
Calls runCalls(Calls questions, const Entries& lines) {
    Calls calls = std::move(questions);
    calls.insert(calls.end(), {"position=0", "max=" + std::to_string(lines.size()), "enterBusy"});
    for (std::size_t i = 0; i < lines.size(); ++i)
        calls.insert(calls.end(), {"position=" + std::to_string(i + 1),
                                   "replace(" + std::to_string(i) + ", " + u8(lines[i]) + ")"});
    calls.insert(calls.end(), {"leaveBusy", kDoneNotice});
    return calls;
}

// A copy run's: a copy's line waits for its read back, when the bar runs
// once more over the copies; a failure's comes in its turn.
Calls copyRunCalls(Calls questions, const Entries& lines) {
    Calls calls = std::move(questions);
    // The bar is reset before the busy state begins, and its position goes to 0 before the maximum
    // changes.
    calls.insert(calls.end(), {"position=0", "max=" + std::to_string(lines.size()), "enterBusy"});
    const auto step = [&](std::size_t i) {
        calls.insert(calls.end(), {"position=" + std::to_string(i + 1),
                                   "replace(" + std::to_string(i) + ", " + u8(lines[i]) + ")"});
    };
    // A copy is told from a failure by its line's prefix alone, so the expected lines decide the
    // expected order too.
    const auto copied = [&](std::size_t i) { return lines[i].starts_with(u"OK - "); };
    // First pass: a copied entry moves the bar but leaves its line alone. With OK at 0 and an
    // error at 1 this gives position=1, position=2, replace(1, ...).
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (copied(i))
            calls.push_back("position=" + std::to_string(i + 1));
        else
            step(i);
    }
    // Second pass, from a bar set back to 0: the same two lines now give position=1 and replace(0,
    // ...). Failed entries are passed over, so the bar may jump or stop short of the end here.
    calls.push_back("position=0");
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (copied(i))
            step(i);
    // Brings the bar to its end whatever the second pass left it at: with six lines and just the
    // first copied, it goes from 1 straight to 6.
    calls.insert(calls.end(), {"position=" + std::to_string(lines.size()), "leaveBusy", kDoneNotice});
    return calls;
}

// Gives each test its own empty tree and a window with nothing scripted. Tests that go through
// several cases make a fresh window per case, so that calls and leftover answers don't run into
// the next one.
class RunsTest : public ::testing::Test {
protected:
    TempTree tree;
    RecordingRunWindow host;

    // Creates the file with its contents and returns its path as a list entry; at() names a path
    // without creating anything, which is how the tests list missing files.
    std::u16string file(std::string_view relative, std::string_view bytes) {
        return u16(tree.write(relative, bytes));
    }
    std::u16string at(std::string_view relative) { return u16(tree.path(relative)); }

    // Lets the copy run choose `folder` and answer Yes.
    std::u16string chooseTarget(std::string_view folder) {
        // The folder need not exist yet, but it must by the time the run starts. The return value
        // has the separator that the question and the result lines show, so expected texts can
        // append a file name directly.
        host.chosenFolder = at(folder);
        host.answers = {true};
        return fs::withTrailingSeparator(*host.chosenFolder);
    }
};

TEST_F(RunsTest, copyRunCopiesFlatWithoutReplacingAndReportsEveryEntry) {
    tree.mkdir("src/sub");
    tree.write("out/keep.jpg", "old");
#ifndef _WIN32
    // What a copy killed half way left behind, recorded in the journal: the
    // run takes it away. A file named like it that no copy recorded stays.
    const pid_t killed = ::fork();
    // The leftover has to come from another process that has ended. Made in the test's own
    // process, the record would belong to one that is still running.
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        auto record =
            fs::journal::Record::begin(tree.path("out").native(), ".a.jpg.fennotra-k3x9q2ab");
        tree.write("out/.a.jpg.fennotra-k3x9q2ab", "half");
        // The record notes the identity of the file just written, so the file must exist before
        // this call. Releasing the record keeps its destructor from running, and _exit() skips the
        // exit handlers and static destructors inherited from the test program, so the journal
        // stays as a killed process leaves it.
        record->created(*fs::identify(at("out/.a.jpg.fennotra-k3x9q2ab")).name);
        (void)record.release();
        ::_exit(0);
    }
    // Waits until the child is gone, so that its record and half file are on disk and their maker
    // has ended before the run looks at them.
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    tree.write("out/.b.jpg.fennotra-k3x9q2ab", "the user's own");
#endif
    // One entry per outcome: a plain copy, a missing file, a folder, an empty line, a second a.jpg
    // that collides with the copy just made, and a keep.jpg that was in the target beforehand. The
    // folder and the empty line are reported like a missing file.
    const Entries entries = {
        file("src/a.jpg", "A"),   at("src/missing.jpg"),       at("src/sub"), u"",
        file("other/a.jpg", "B"), file("src/keep.jpg", "new"),
    };
    host.entries = entries;
    const std::u16string target = chooseTarget("out");
    // The system's own wording depends on platform and language, so it is fetched rather than
    // spelled out.
    const std::u16string exists = fs::systemErrorText(kFileExistsError);
    const Entries lines = {
        u"OK - file: " + entries[0] + u" copied to " + target + u"a.jpg",
        u"ERROR - file not found: " + entries[1],
        u"ERROR - file not found: " + entries[2],
        u"ERROR - file not found: ",
        u"ERROR - can not copy file: " + entries[4] + u" to " + target + u"a.jpg: " + exists,
        u"ERROR - can not copy file: " + entries[5] + u" to " + target + u"keep.jpg: " + exists,
    };

    start(RunKind::Copy, host);

    EXPECT_EQ(fixedOrder(host.calls),
              copyRunCalls({"chooseFolder", copyQuestion(target)}, lines));
    // Results replace the entries in place: line i still belongs to entry i, also where the
    // copies' lines came later than the failures'.
    EXPECT_EQ(host.entries, lines);
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.bar.maximum(), 6u);
    EXPECT_EQ(host.bar.position(), 6u);
#ifndef _WIN32
    // The recorded leftover is gone and its unrecorded lookalike still there, which shows that the
    // name alone doesn't get a file removed.
    EXPECT_EQ(namesIn(tree.path("out")),
              (std::set<std::string>{".b.jpg.fennotra-k3x9q2ab", "a.jpg", "keep.jpg"}));
#else
    EXPECT_EQ(namesIn(tree.path("out")), (std::set<std::string>{"a.jpg", "keep.jpg"}));
#endif
    EXPECT_EQ(readBytes(tree.path("out/a.jpg")), "A");
    // The existing file won over the listed one, and the first a.jpg over the second: "A" and
    // "old" are still the contents, not "B" and "new".
    EXPECT_EQ(readBytes(tree.path("out/keep.jpg")), "old");
    EXPECT_EQ(readBytes(tree.path("src/a.jpg")), "A");
    EXPECT_TRUE(stdfs::is_directory(tree.path("src/sub")));
}

TEST_F(RunsTest, deleteRunDeletesListedFilesOnceAndReportsEveryEntry) {
    tree.mkdir("folder");
    // x.jpg is listed twice: the first entry deletes it and the second then finds nothing, so a
    // duplicate ends as "file not found" and not as a second success.
    const Entries entries = {
        file("x.jpg", "x"), at("x.jpg"), at("missing.jpg"),
        at("folder"),       u"",         file("protected.jpg", "p"),
    };
    // No write bit for anyone: refused on every platform, by root too.
    stdfs::permissions(tree.path("protected.jpg"), stdfs::perms::owner_read |
                                                       stdfs::perms::group_read |
                                                       stdfs::perms::others_read);
    host.entries = entries;
    host.answers = {true, true};
    const Entries lines = {
        u"OK - file: " + entries[0] + u" deleted",
        u"ERROR - file not found: " + entries[1],
        u"ERROR - file not found: " + entries[2],
        u"ERROR - file not found: " + entries[3],
        u"ERROR - file not found: ",
        u"ERROR - can not delete file: " + entries[5] + u": " +
            fs::systemErrorText(kAccessDeniedError),
    };

    start(RunKind::Delete, host);

    EXPECT_EQ(fixedOrder(host.calls), runCalls({kDeleteQuestion1, kDeleteQuestion2}, lines));
    EXPECT_EQ(host.entries, lines);
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.bar.position(), 6u);
    EXPECT_FALSE(stdfs::exists(tree.path("x.jpg")));
    EXPECT_TRUE(stdfs::is_directory(tree.path("folder")));
    EXPECT_EQ(readBytes(tree.path("protected.jpg")), "p");
}

TEST_F(RunsTest, cancelOrNoLeavesEverythingAsItWas) {
    const std::u16string target = fs::withTrailingSeparator(at("out"));
    struct Case {
        const char* label;
        RunKind run;
        bool folderChosen;
        std::deque<bool> answers;
        Calls calls;
    };
    // Delete rows get a chosen folder as well, though their expected calls hold no chooser. The
    // cancelled copy has no answers, so a question after it would fail the test at once.
    const Case cases[] = {
        {"copy, chooser cancelled", RunKind::Copy, false, {}, {"chooseFolder"}},
        {"copy, No", RunKind::Copy, true, {false}, {"chooseFolder", copyQuestion(target)}},
        {"delete, No first", RunKind::Delete, true, {false}, {kDeleteQuestion1}},
        {"delete, No second",
         RunKind::Delete,
         true,
         {true, false},
         {kDeleteQuestion1, kDeleteQuestion2}},
    };
    tree.mkdir("out");
    const Entries entries = {file("a.jpg", "A"), u"elsewhere"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingRunWindow fresh;
        fresh.entries = entries;
        fresh.bar.setMaximum(7); // as an earlier run left the bar
        fresh.bar.setPosition(3);
        if (c.folderChosen)
            fresh.chosenFolder = at("out");
        fresh.answers = c.answers;

        start(c.run, fresh);

        // Compared without fixedOrder(): before the last Yes the run may not even read the list.
        EXPECT_EQ(fresh.calls, c.calls);
        EXPECT_EQ(fresh.entries, entries);
        // The old range of 7 with position 3 must survive, as a reset before the answers would
        // wipe the display of the earlier run for nothing.
        EXPECT_EQ(fresh.bar.maximum(), 7u);
        EXPECT_EQ(fresh.bar.position(), 3u);
        EXPECT_FALSE(fresh.busy);
        EXPECT_EQ(readBytes(tree.path("a.jpg")), "A");
        EXPECT_TRUE(namesIn(tree.path("out")).empty());
    }
}

TEST_F(RunsTest, emptyListStillAsksThenRunsAnEmptyFrame) {
    for (RunKind run : {RunKind::Copy, RunKind::Delete}) {
        SCOPED_TRACE(name(run));
        RecordingRunWindow fresh;
        // A position other than 0 makes the reset visible, since a fresh bar could pass without
        // one.
        fresh.bar.setPosition(5);
        Calls questions = {kDeleteQuestion1, kDeleteQuestion2};
        fresh.answers = {true, true};
        if (run == RunKind::Copy) {
            fresh.chosenFolder = u16(tree.root());
            fresh.answers = {true};
            questions = {"chooseFolder", copyQuestion(fs::withTrailingSeparator(u16(tree.root())))};
        }

        start(run, fresh);

        // runCalls() serves the copy as well: with nothing copied there is no second pass, whereas
        // copyRunCalls() would expect two more position=0 calls before leaveBusy.
        EXPECT_EQ(fixedOrder(fresh.calls), runCalls(questions, {}));
        EXPECT_EQ(fresh.bar.maximum(), 0u);
        EXPECT_EQ(fresh.bar.position(), 0u);
        EXPECT_FALSE(fresh.busy);
    }
}

// Wherever the window fails, the run stops there: the busy state is left, no
// notice comes, and every line either still holds its entry, with its file
// untouched, or shows what was done to it; only the line whose replacement
// failed may hide a finished operation. Several workers run ahead meanwhile.
TEST_F(RunsTest, hostFailureMidRunLeavesBusyStateAndReachesTheCaller) {
    struct Case {
        const char* label;
        RunKind run;
        std::string failAt;
        std::size_t shownBefore;           // lines certainly shown before the failure
        std::optional<std::size_t> hidden; // a finished operation whose line failed
    };
    const Case cases[] = {
        {"copy, reading an entry", RunKind::Copy, "entry(1)", 0, std::nullopt},
        {"copy, replacing a line", RunKind::Copy, "replace(5, ", 5, 5},
        {"delete, stepping the bar", RunKind::Delete, "position=3", 2, std::nullopt},
        {"delete, replacing a line", RunKind::Delete, "replace(5, ", 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree files;
        files.mkdir("out");
        Entries entries;
        // Far more files than the four workers, so that at the failure some may be finished ahead
        // of their turn while others haven't been started.
        for (int i = 0; i < 30; ++i)
            entries.push_back(u16(files.write("src/" + std::to_string(i) + ".jpg", "x")));
        RecordingRunWindow fresh({.workers = 4});
        fresh.entries = entries;
        fresh.chosenFolder = u16(files.path("out"));
        fresh.answers =
            c.run == RunKind::Copy ? std::deque<bool>{true} : std::deque<bool>{true, true};
        fresh.failingCalls = {c.failAt};

        EXPECT_THROW(start(c.run, fresh), HostFailure);

        EXPECT_EQ(fresh.calls.back(), "leaveBusy");
        EXPECT_EQ(std::count(fresh.calls.begin(), fresh.calls.end(), kDoneNotice), 0);
        EXPECT_FALSE(fresh.busy);
        const std::u16string target = fs::withTrailingSeparator(u16(files.path("out")));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            const std::string name = std::to_string(i) + ".jpg";
            const bool done = c.run == RunKind::Copy ? stdfs::exists(files.path("out/" + name))
                                                     : !stdfs::exists(files.path("src/" + name));
            const bool shown = fresh.entries[i] != entries[i];
            // Ties disk and list together for each entry: what was done must be shown and what is
            // shown must have been done. An index compared with an empty optional is unequal, so
            // cases without a hidden line allow no exception.
            EXPECT_EQ(done, shown || i == c.hidden);
            if (i < c.shownBefore) {
                EXPECT_TRUE(shown);
            }
            if (shown) {
                EXPECT_EQ(fresh.entries[i], c.run == RunKind::Copy
                                                ? u"OK - file: " + entries[i] + u" copied to " +
                                                      target + u16(std::string_view(name))
                                                : u"OK - file: " + entries[i] + u" deleted");
            }
        }
    }
}

TEST_F(RunsTest, failureLeavingBusyStateDoesNotHideTheFailureThatEndedTheRun) {
    host.entries = {file("a.jpg", "A"), file("b.jpg", "B")};
    host.answers = {true, true};
    // Two failures in one run: reading the second entry ends it, and leaving the busy state on the
    // way out fails too. The caller must get the first, as it tells why the run ended.
    host.failingCalls = {"entry(1)", "leaveBusy"};
    try {
        start(RunKind::Delete, host);
        ADD_FAILURE() << "the run did not fail";
    } catch (const HostFailure& failure) {
        EXPECT_STREQ(failure.what(), "window failed at entry(1)");
    }
    // The window records a call before it throws, so leaveBusy is still the last one. Its busy
    // flag isn't looked at here, because the throw comes before the flag is cleared.
    EXPECT_EQ(host.calls.back(), "leaveBusy");
}

#ifndef _WIN32
// Windows has nothing to flush, so only POSIX can fail here.
TEST_F(RunsTest, failedFlushEndsCopyRunWithoutNoticeAndKeepsResultLines) {
    const std::u16string source = file("src/a.jpg", "A");
    host.entries = {source};
    const std::u16string target = chooseTarget("card");
    tree.mkdir("card");
    // The card is pulled out after the copy, before the run ends.
    host.onCall = [&](const std::string& call) {
        // A copied entry brings position=1 twice, once in each pass. Removing a folder that is
        // already gone is no error for remove_all(), so the second time does no harm.
        if (call == "position=1")
            stdfs::remove_all(tree.path("card"));
    };
    // Shows that this folder can be flushed while it exists, so the later failure comes from its
    // removal and not from the file system.
    const fs::Result probe = fs::flushFolder(target);
    ASSERT_TRUE(probe.ok);

    try {
        start(RunKind::Copy, host);
        ADD_FAILURE() << "the run ended as if the copies were safe";
    } catch (const runs::RunError& failure) {
        // Flushing the missing folder again gives the system's error for this platform, from which
        // the expected message is put together.
        const fs::Result gone = fs::flushFolder(target);
        ASSERT_FALSE(gone.ok);
        EXPECT_EQ(failure.what(), "Cannot flush folder \"" + u8(target) + "\". " +
                                      u8(fs::systemErrorText(gone.error)));
    }

    // The line keeps the copy's result though the flush failed afterwards; that failure reaches
    // the caller as the exception alone.
    EXPECT_EQ(host.entries, Entries{u"OK - file: " + source + u" copied to " + target + u"a.jpg"});
    EXPECT_EQ(host.calls.back(), "leaveBusy");
    EXPECT_FALSE(host.busy);
}
#endif

} // namespace
} // namespace fennotra::testing
