// The console host without a run: the order of the lines it writes, and its
// wait for the engine's workers.
#include "app/batch/console_host.h"
#include "app/batch/progress_bar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace fennotra::batch {
namespace {

// Results whose lines read "OK - file: <name> deleted" and
// "ERROR - file not found: <name>".
runs::EntryResult ok(std::u16string name) {
    return runs::EntryResult::deleted(std::move(name));
}
runs::EntryResult error(std::u16string name) {
    return runs::EntryResult::notFound(std::move(name));
}

// Standard output stand-in: a temporary file read back whole.
class CapturedStream {
public:
    CapturedStream() : file_(std::tmpfile(), &std::fclose), stream_(file_.get()) {}
    ConsoleStream& stream() { return stream_; }
    // What has reached the file, not what waits in the stream's buffer.
    std::string written() {
        std::FILE* file = file_.get();
        const long end = std::ftell(file);
        std::string bytes(static_cast<std::size_t>(end), '\0');
        std::rewind(file);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fseek(file, end, SEEK_SET);
        return bytes;
    }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    ConsoleStream stream_;
};

// Outside a terminal the lines wait in the stream's buffer, but never past the
// run's next wait for its workers nor its end.
TEST(ConsoleHost, linesAreWrittenInListOrderByTheNextWaitOrTheEnd) {
    CapturedStream out;
    ConsoleHost host(listfile::EntryList({u"a", u"b", u"c", u"d"}), out.stream(), nullptr);
    host.enterBusy();

    host.replaceEntry(1, ok(u"b"));
    host.wake();
    host.waitForEvents();
    EXPECT_EQ(out.written(), "");
    host.replaceEntry(0, error(u"a"));
    host.wake();
    host.waitForEvents();
    EXPECT_EQ(out.written(), "ERROR - file not found: a\nOK - file: b deleted\n");
    host.replaceEntry(3, ok(u"d"));
    host.replaceEntry(2, ok(u"c"));
    host.leaveBusy();
    EXPECT_EQ(out.written(), "ERROR - file not found: a\nOK - file: b deleted\n"
                             "OK - file: c deleted\nOK - file: d deleted\n");

    EXPECT_EQ(host.okCount(), 3u);
    EXPECT_EQ(host.errorCount(), 1u);
    EXPECT_EQ(host.entry(1), u"OK - file: b deleted");
    EXPECT_EQ(host.entry(2), u"OK - file: c deleted");
}

// The summary counts copies read back wrong among the errors, and apart.
TEST(ConsoleHost, copiesReadBackWrongAreCountedApart) {
    CapturedStream out;
    ConsoleHost host(listfile::EntryList({u"a", u"b", u"c", u"d"}), out.stream(), nullptr);
    using runs::EntryResult;
    host.replaceEntry(0, EntryResult::copied(u"a", u"t/a"));
    host.replaceEntry(1, EntryResult::copyDiffers(u"b", u"t/b"));
    host.replaceEntry(2, EntryResult::copyUnreadable(u"c", u"t/c", 5));
    host.replaceEntry(3, EntryResult::notCopied(u"d", u"t/d", 5));

    EXPECT_EQ(host.okCount(), 1u);
    EXPECT_EQ(host.errorCount(), 3u);
    EXPECT_EQ(host.readBackErrorCount(), 2u);
}

TEST(ConsoleHost, waitEndsOnAWakeFromAnotherThreadOrOneThatCameBefore) {
    CapturedStream out;
    ConsoleHost host(listfile::EntryList(), out.stream(), nullptr);

    host.wake();
    host.waitForEvents(); // returns at once: the wake came first

    std::thread worker([&] { host.wake(); });
    host.waitForEvents(); // returns once the worker's wake comes, whenever that is
    worker.join();
}

// A stop asked for on another thread ends the wait, and every wait after it
// (the engine waits again for what is under way); then the lines that list
// order held back behind an entry never done still go out, in list order.
TEST(ConsoleHost, aStopEndsEveryWaitAndTheLinesDoneStillGoOut) {
    CapturedStream out;
    ConsoleHost host(listfile::EntryList({u"a", u"b", u"c", u"d"}), out.stream(), nullptr);
    host.enterBusy();
    host.replaceEntry(0, ok(u"a"));
    host.replaceEntry(2, ok(u"c"));
    host.replaceEntry(3, error(u"d"));

    std::thread stopper([&] { host.requestStop(); });
    EXPECT_THROW(for (;;) host.waitForEvents(), Stopped);
    stopper.join();
    EXPECT_THROW(host.waitForEvents(), Stopped);
    host.leaveBusy();
    EXPECT_EQ(out.written(), "OK - file: a deleted\n");

    host.writeRemainingLines();
    EXPECT_EQ(out.written(),
              "OK - file: a deleted\nOK - file: c deleted\nERROR - file not found: d\n");
    EXPECT_EQ(host.okCount(), 2u);
    EXPECT_EQ(host.errorCount(), 1u);
}

// Result lines take the bar off its line; it comes back at its next turn, not
// after each of them, and the full bar always shows.
TEST(ProgressBar, comesBackAfterLinesOnlyAtItsTurn) {
    CapturedStream terminal;
    ProgressBar bar(terminal.stream(), std::chrono::hours(1));
    const auto draws = [&terminal] {
        const std::string shown = terminal.written();
        return std::count(shown.begin(), shown.end(), '[');
    };

    bar.show(0, 10);
    EXPECT_EQ(draws(), 1);
    bar.clear();
    bar.show(1, 10);
    bar.clear();
    bar.show(2, 10);
    EXPECT_EQ(draws(), 1);
    bar.show(10, 10);
    EXPECT_EQ(draws(), 2);
    bar.finish();
    EXPECT_EQ(terminal.written().back(), '\r');
}

TEST(ProgressText, barAndCountsAlignedForEveryPosition) {
    EXPECT_EQ(progressText(0, 10, 4), "[....]   0/10");
    EXPECT_EQ(progressText(5, 10, 4), "[##..]   5/10");
    EXPECT_EQ(progressText(10, 10, 4), "[####]  10/10");
    EXPECT_EQ(progressText(0, 0, 4), "[####]  0/0"); // an empty run is complete
}

} // namespace
} // namespace fennotra::batch
