// The schedule's rules, driven by hand: tables of entries with the order in
// which their tasks end, and many random ones.
#include "runs/schedule.h"
#include "tests/runs/rules_kept.h"
#include "text/utf8.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fennotra::testing {
namespace {

using runs::Task;

// Tables fill this by position, as in {{"k"}, false, 0, true} for a settled entry with key k, so a
// new field belongs at the end: one put in between would shift the values of those rows.
struct Entry {
    std::vector<std::string> keys;
    bool alone = false;
    std::uint64_t space = 0;
    bool settled = false;  // its look gives its line (rule 6)
    bool lastStep = false; // its operation leaves a last step (rule 4)
    bool readyLate = false; // which is ready only at a "ready" event
};

// What the look of this entry hands to the schedule. A result is set just for a settled entry;
// without one the schedule has to run the entry's operation to get its line.
runs::Ordering orderingOf(const Entry& entry, std::size_t index) {
    runs::Ordering ordering;
    ordering.keys = entry.keys;
    ordering.alone = entry.alone;
    ordering.space = entry.space;
    if (entry.settled)
        ordering.result = runs::EntryResult::notFound(u"looked " + text::fromUtf8(std::to_string(index)));
    return ordering;
}

// The defaults give eight workers, no figure for free space and looks that end at once, so a case
// names just what it is about. Cases use designated initializers, which must follow the order of
// declaration.
struct Setup {
    std::size_t workers = 8;
    std::size_t mostAhead = runs::kMostAhead;
    std::optional<std::uint64_t> freeSpace{};
    bool holdLooks = false; // else a look ends as it starts, taking no worker
    std::size_t added = 0;  // entries added at first; 0 for all
};

// Drives a schedule as the pool does, one event at a time, and tells what
// followed as words: "op3" (entry 3's operation starts), "last3" (its last
// step starts), "look3" (its look starts, where looks are held), "settled3"
// (done at its look), "again3" (to run again alone), "dropped3" (its waiting
// last step given up).
class Driver {
public:
    // The free space is captured by value and stays the same for the whole case, however many
    // operations end. The random test below has space that runs out.
    Driver(std::vector<Entry> entries, const Setup& setup)
        : entries_(std::move(entries)), setup_(setup),
          schedule_(setup.mostAhead, [free = setup.freeSpace] { return free; }) {}

    // The first event: the entries are read.
    std::string start() {
        // With .added = 1 and two entries, entry 1 stays unread until an "add1" event, so its look
        // can be made to start after entry 0 has finished.
        schedule_.add(setup_.added ? setup_.added : entries_.size());
        return startAll();
    }

    // "end3": entry 3's task under way ends; "short3": its operation ran
    // short of descriptors; "ready3": its waiting last step turned ready;
    // "add2": two more entries are read.
    std::string handle(const std::string& event) {
        // The word in front has a fixed length and the rest is the number: "add2" is cut after 3
        // letters, "ready0" after 5. These two events end no task, so they are handled before the
        // search in underWay_.
        if (event.rfind("add", 0) == 0) {
            schedule_.add(std::stoul(event.substr(3)));
            return startAll();
        }
        if (event.rfind("ready", 0) == 0) {
            schedule_.lastStepReady(std::stoul(event.substr(5)));
            return startAll();
        }
        const bool shortOf = event.rfind("short", 0) == 0;
        const std::size_t index = std::stoul(event.substr(shortOf ? 5 : 3));
        const auto task = underWay_.find(index);
        // Reported as a failure of its own, because the empty answer would otherwise match a step
        // that expects nothing to follow.
        if (task == underWay_.end()) {
            ADD_FAILURE() << "nothing under way for " << index;
            return {};
        }
        // Copied out before the erase, which makes the iterator invalid. The entry must also leave
        // the map before startAll(), or its worker would still count as busy.
        const Task::Kind kind = task->second;
        underWay_.erase(task);
        if (kind == Task::Kind::Look) {
            schedule_.completeLook(index, orderingOf(entries_[index], index));
        } else if (kind == Task::Kind::LastStep) {
            // The three values say whether a last step is left, whether the operation ran short,
            // and whether that last step is ready now, hence the negated readyLate. Just RunsAgain
            // is put into words; the other outcomes show in what starts next.
            schedule_.completeLastStep(index);
        } else if (schedule_.completeOperation(index, {entries_[index].lastStep, shortOf,
                                                       !entries_[index].readyLate}) ==
                   runs::AfterOperation::RunsAgain) {
            say("again", index);
        }
        // Runs after "again" has been said, so the words keep the order of events: "short0" on a
        // single entry gives "again0 op0".
        return startAll();
    }

    bool allDone() const { return schedule_.frontier() == entries_.size(); }

private:
    // Takes tasks until the workers are full or the schedule has none to give, then returns the
    // words gathered since the last event. Notices come first, so that last steps given up are
    // told before the operation that made them go: "dropped2 dropped3 op1".
    std::string startAll() {
        takeNotices();
        while (underWay_.size() < setup_.workers) {
            const std::optional<Task> task = schedule_.takeTask();
            if (!task)
                break;
            // A look that is not held ends here without entering underWay_, so it takes no worker.
            // Its notice is fetched at once, which puts "settled1" in its place among the starts.
            // One entry is completed per task, so the look taken here must cover a single entry.
            if (task->kind == Task::Kind::Look && !setup_.holdLooks) {
                schedule_.completeLook(task->index, orderingOf(entries_[task->index], task->index));
                takeNotices();
                continue;
            }
            // The entry's index is enough as a key, since an entry has one task at a time: its
            // look, then its operation, then its last step. That is why "end0" can appear several
            // times in a case with a different meaning each time.
            underWay_[task->index] = task->kind;
            say(task->kind == Task::Kind::Look        ? "look"
                : task->kind == Task::Kind::Operation ? "op"
                                                      : "last",
                task->index);
        }
        // The stream is emptied for the next event, and the space that say() puts before each word
        // is cut from the front.
        std::string said = said_.str();
        said_.str({});
        return said.empty() ? said : said.substr(1);
    }

    void takeNotices() {
        schedule_.takeNotices([&](const runs::Notice& notice) {
            say(notice.kind == runs::Notice::Kind::DoneAtLook ? "settled" : "dropped", notice.index);
        });
    }

    void say(const char* what, std::size_t index) { said_ << ' ' << what << index; }

    std::vector<Entry> entries_;
    Setup setup_;
    runs::Schedule schedule_;
    std::map<std::size_t, Task::Kind> underWay_;
    std::ostringstream said_;
};

// A case has to play its entries to the end: runCases() also fails when the steps stop while an
// entry is unfinished.
struct Case {
    const char* name;
    std::vector<Entry> entries;
    Setup setup;
    // Events and what follows each, the entries being read first.
    std::vector<std::pair<const char*, const char*>> steps;
};

// Each case gets a fresh driver. A step without event text calls start() and must come first, as
// nothing is read before it; the others go to handle(). The traces name the case and the event in
// a failure.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driver driver(c.entries, c.setup);
        for (const auto& [event, expected] : c.steps) {
            SCOPED_TRACE(*event ? event : "read");
            EXPECT_EQ(*event ? driver.handle(event) : driver.start(), expected);
        }
        EXPECT_TRUE(driver.allDone());
    }
}

Entry withLastStep(std::vector<std::string> keys = {}) {
    Entry entry{std::move(keys)};
    entry.lastStep = true;
    return entry;
}

Entry withLateLastStep() {
    Entry entry = withLastStep();
    entry.readyLate = true;
    return entry;
}

// Rules 1, 2 and 3: which operations may overlap.
TEST(Schedule, overlapsOnlyWhatTheRulesAllow) {
    // The space cases turn on the sum: 6 + 6 = 12 fits into 100 but not into 10, so there the
    // second entry waits for the first. In the last case entry 1 needs 6 of 5. The two workers are
    // taken by op0 and op2, so entry 3 has not started when entry 1 turns alone, and it must wait
    // until op1 ends.
    runCases({
        {"a shared key: one at a time, in list order",
         {{{"k"}}, {{"k"}}, {{"j"}}},
         {},
         {{"", "op0 op2"}, {"end2", ""}, {"end0", "op1"}, {"end1", ""}}},
        {"keys chained through an entry",
         {{{"a"}}, {{"a", "b"}}, {{"b"}}},
         {},
         {{"", "op0"}, {"end0", "op1"}, {"end1", "op2"}, {"end2", ""}}},
        {"a key listed twice counts once",
         {{{"k", "k"}}, {{"k"}}},
         {},
         {{"", "op0"}, {"end0", "op1"}, {"end1", ""}}},
        {"alone: after every earlier entry, before any later one",
         {{{"a"}}, {{"b"}, true}, {{"c"}}},
         {},
         {{"", "op0"}, {"end0", "op1"}, {"end1", "op2"}, {"end2", ""}}},
        {"alone: after an earlier last step too",
         {withLastStep({"a"}), {{"b"}, true}},
         {},
         {{"", "op0"}, {"end0", "last0"}, {"end0", "op1"}, {"end1", ""}}},
        {"room for every unfinished entry: side by side",
         {{{}, false, 6}, {{}, false, 6}},
         {.freeSpace = 100},
         {{"", "op0 op1"}, {"end1", ""}, {"end0", ""}}},
        {"no room for both: the second alone",
         {{{}, false, 6}, {{}, false, 6}},
         {.freeSpace = 10},
         {{"", "op0"}, {"end0", "op1"}, {"end1", ""}}},
        {"turned alone for want of room: later ones queued before wait too",
         {{{"k"}}, {{"k"}, false, 6}, {{"x"}}, {{"z"}}},
         {.workers = 2, .freeSpace = 5},
         {{"", "op0 op2"}, {"end0", ""}, {"end2", "op1"}, {"end1", "op3"}, {"end3", ""}}},
    });
}

// Rules 4 and 5: last steps in list order, and no operation too far ahead.
TEST(Schedule, takesTurnsInListOrderWithinTheDistance) {
    // In the first case entry 1's operation ends early, but its last step waits until entry 0 is
    // wholly done: the first "end0" ends the operation, the second the last step. In the distance
    // case, 3 ahead of entry 0 allows 0 to 2. Once 0 and 1 are done the first unfinished entry is
    // 2, so 3 and 4 may start, while 5 waits for the end of 2.
    runCases({
        {"last steps in list order, once every earlier entry is done",
         {withLastStep(), withLastStep(), {}},
         {},
         {{"", "op0 op1 op2"},
          {"end1", ""},
          {"end2", ""},
          {"end0", "last0"},
          {"end0", "last1"},
          {"end1", ""}}},
        {"one worker: one entry after the other, each last step before the next operation",
         {withLastStep(), withLastStep(), {}},
         {.workers = 1},
         {{"", "op0"},
          {"end0", "last0"},
          {"end0", "op1"},
          {"end1", "last1"},
          {"end1", "op2"},
          {"end2", ""}}},
        {"a step not ready holds the line, not the workers",
         {withLateLastStep(), withLateLastStep(), {}, {}},
         {.workers = 1},
         {{"", "op0"},
          {"end0", "op1"},
          {"end1", "op2"},
          {"ready1", ""},
          {"ready0", ""},
          {"end2", "last0"},
          {"end0", "last1"},
          {"end1", "op3"},
          {"end3", ""}}},
        {"ready before its turn: runs as soon as its turn comes",
         {withLastStep(), withLateLastStep()},
         {},
         {{"", "op0 op1"}, {"end1", ""}, {"ready1", ""}, {"end0", "last0"}, {"end0", "last1"}, {"end1", ""}}},
        {"nothing the distance or more after the first unfinished entry",
         {{}, {}, {}, {}, {}, {}},
         {.mostAhead = 3},
         {{"", "op0 op1 op2"},
          {"end1", ""},
          {"end0", "op3 op4"},
          {"end2", "op5"},
          {"end3", ""},
          {"end4", ""},
          {"end5", ""}}},
    });
}

// Rule 6: done at its look only while nothing could have changed what it saw.
TEST(Schedule, settlesAnEntryAtItsLookOnlyWhileNothingChangedWhatItSaw) {
    // The same entry in three orders of events: looked at while entry 0 is unfinished, looked at
    // after it finished, and looked at before it finished with the look ending later. Only the
    // second may settle, since what the look saw is still true there.
    const Entry settled{{"k"}, false, 0, true};
    runCases({
        {"nothing shared", {{{"a"}}, {{"b"}, false, 0, true}}, {}, {{"", "op0 settled1"}, {"end0", ""}}},
        {"a key shared with an unfinished entry",
         {{{"k"}}, settled},
         {},
         {{"", "op0"}, {"end0", "op1"}, {"end1", ""}}},
        {"an unfinished entry alone before it",
         {{{"a"}, true}, {{"b"}, false, 0, true}},
         {},
         {{"", "op0"}, {"end0", "op1"}, {"end1", ""}}},
        {"alone itself", {{{"a"}, true, 0, true}}, {}, {{"", "op0"}, {"end0", ""}}},
        {"a key shared with an entry finished before its look",
         {{{"k"}}, settled},
         {.added = 1},
         {{"", "op0"}, {"end0", ""}, {"add1", "settled1"}}},
        {"a key shared with an entry finished after its look",
         {{{"k"}}, settled},
         {.holdLooks = true},
         {{"", "look0 look1"}, {"end0", "op0"}, {"end0", ""}, {"end1", "op1"}, {"end1", ""}}},
        {"an entry alone finished after its look",
         {{{"a"}, true}, {{"b"}, false, 0, true}},
         {.holdLooks = true},
         {{"", "look0 look1"}, {"end0", "op0"}, {"end0", ""}, {"end1", "op1"}, {"end1", ""}}},
    });
}

// Rule 7: an operation short of descriptors runs again alone in its turn.
TEST(Schedule, runsAnOperationShortOfDescriptorsAgainAloneInItsTurn) {
    // In the first case entry 1 cannot run again while op0 is under way, so "short1" gives just
    // "again1". When op0 ends, the waiting last steps of 2 and 3 are given up and op1 runs by
    // itself; afterwards both operations are made anew. In the second case entry 2 is within the
    // distance once entry 0 is done, yet it waits because op1 runs alone.
    runCases({
        {"later last steps given up first, their operations made again after it",
         {{}, {}, withLastStep(), withLastStep()},
         {},
         {{"", "op0 op1 op2 op3"},
          {"end2", ""},
          {"end3", ""},
          {"short1", "again1"},
          {"end0", "dropped2 dropped3 op1"},
          {"end1", "op2 op3"},
          {"end2", "last2"},
          {"end2", ""},
          {"end3", "last3"},
          {"end3", ""}}},
        {"later entries kept back by the distance stay back while it runs",
         {{}, {}, {}},
         {.mostAhead = 2},
         {{"", "op0 op1"}, {"short1", "again1"}, {"end0", "op1"}, {"end1", "op2"}, {"end2", ""}}},
        {"short again alone: that is its line",
         {{}},
         {},
         {{"", "op0"}, {"short0", "again0 op0"}, {"short0", ""}}},
    });
}

// Random entries, tasks that end in random order: every rule holds whatever
// the order, with as many workers, as short a distance and as little space as
// may come.
TEST(Schedule, keepsItsRulesWhateverOrderTasksEndIn) {
    // The seed fixes the whole run and is shown with a failure, so that one can be repeated.
    // Numbers are drawn with % straight from the engine, whose sequence the standard fixes, while
    // that of the library's distributions may differ between platforms.
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const std::size_t count = 1 + random() % 60;
        std::vector<runs::Ordering> orderings(count);
        std::vector<bool> lastStep(count), readyLate(count), shortOnce(count);
        for (std::size_t i = 0; i < count; ++i) {
            orderings[i] = randomOrdering(random);
            if (random() % 4 == 0)
                orderings[i].result = runs::EntryResult::notFound(u"looked");
            lastStep[i] = random() % 2 == 0;
            readyLate[i] = random() % 2 == 0;
            shortOnce[i] = random() % 20 == 0;
        }
        const std::size_t workers = 1 + random() % 6;
        const std::size_t mostAhead = 1 + random() % 10;
        const std::size_t looksAtOnce = 1 + random() % 4;
        // The space runs out as operations end, so that entries turn to
        // running alone while later ones are under way.
        const std::uint64_t capacity = 10 + random() % 60;
        std::uint64_t used = 0;
        // Reads the current value of used at each call. The min() keeps the unsigned subtraction
        // from wrapping: with a capacity of 20 and 23 used it gives 0, not a huge number.
        runs::Schedule schedule(mostAhead, [&]() -> std::optional<std::uint64_t> {
            return capacity - std::min(used, capacity);
        });

        Spans spans(count);
        std::vector<std::size_t> lookStart(count);
        std::vector<bool> operated(count), ranShort(count);
        std::set<std::size_t> waiting;  // entries whose last step waits for its turn
        std::set<std::size_t> notReady; // of those, the ones not ready yet
        std::vector<Task> underWay;
        std::size_t added = 0;
        // A clock that moves on with each start, end and settling. It begins above 0 because 0 in
        // spans means "has not happened".
        std::size_t tick = 1;
        int overflowsSideBySide = 0;
        // Counts operations under way that need space. The one that is just ending has already
        // left underWay when this is asked, so it does not count itself.
        const auto takingSpace = [&] {
            return std::count_if(underWay.begin(), underWay.end(), [&](const Task& t) {
                return t.kind == Task::Kind::Operation && orderings[t.index].space > 0;
            });
        };
        // Checks each notice against what has happened so far. A last step given up must have been
        // waiting; its entry then goes back to having no last step until its operation has run
        // again.
        const auto takeNotices = [&] {
            schedule.takeNotices([&](const runs::Notice& notice) {
                const std::size_t j = notice.index;
                if (notice.kind == runs::Notice::Kind::LastStepGivenUp) {
                    EXPECT_EQ(waiting.erase(j), 1u);
                    notReady.erase(j);
                    return;
                }
                EXPECT_FALSE(orderings[j].alone) << j;
                for (std::size_t i = 0; i < j; ++i) {
                    // Entries that never operated changed nothing, so they are passed over. The
                    // check for an end above 0 matters: an unfinished entry has end 0, which would
                    // otherwise pass as earlier than the look.
                    if (operated[i] && (orderings[i].alone || shareAKey(orderings[i], orderings[j]))) {
                        EXPECT_TRUE(spans.end[i] > 0 && spans.end[i] < lookStart[j])
                            << j << " settled although " << i << " changed what it saw";
                    }
                }
                // A settled entry takes no time, so it starts and ends on one tick. Each gets a
                // tick of its own, as expectRulesKept() compares strictly and two settled entries
                // may share a key.
                spans.start[j] = spans.end[j] = ++tick;
            });
        };
        // Each round fills the free workers, then lets one random event happen: entries are read,
        // a waiting last step turns ready, or a task ends.
        for (;;) {
            while (underWay.size() < workers) {
                const std::optional<Task> task = schedule.takeTask(looksAtOnce);
                if (!task)
                    break;
                ++tick;
                const std::size_t i = task->index;
                if (task->kind == Task::Kind::Look) {
                    // One look may cover several entries in a row; each of them gets the same
                    // start.
                    for (std::size_t k = i; k < i + task->count; ++k)
                        lookStart[k] = tick;
                } else if (task->kind == Task::Kind::LastStep) {
                    EXPECT_EQ(waiting.erase(i), 1u);
                    EXPECT_EQ(notReady.count(i), 0u) << i << "'s last step ran before it was ready";
                    spans.stepStart[i] = tick;
                } else {
                    // With the first unfinished entry at 2 and a distance of 3, entries 2 to 4 may
                    // start.
                    EXPECT_LT(i, schedule.frontier() + mostAhead) << "rule 5";
                    if (ranShort[i]) {
                        // The task is not in underWay yet, so this counts the others. Looks may go
                        // on beside an operation that runs again; operations and last steps may
                        // not.
                        EXPECT_EQ(std::count_if(underWay.begin(), underWay.end(),
                                                [](const Task& t) { return t.kind != Task::Kind::Look; }),
                                  0)
                            << i << " ran again beside others";
                        EXPECT_TRUE(waiting.empty()) << i << " ran again beside a waiting last step";
                    }
                    operated[i] = true;
                    // The first start is kept when an operation is made again, so the span covers
                    // both attempts and no entry with a shared key may slip in between.
                    if (!spans.start[i])
                        spans.start[i] = tick;
                }
                underWay.push_back(*task);
            }
            // With nothing under way, entries still unread are added without leaving it to chance;
            // otherwise the loop could end before all were read.
            if (added < count && (underWay.empty() || random() % 4 == 0)) {
                const std::size_t more = std::min<std::size_t>(count - added, 1 + random() % 20);
                schedule.add(more);
                added += more;
                continue;
            }
            // Forced in the same way when idle: a last step that never turned ready would hold up
            // the rest of the list for good.
            if (!notReady.empty() && (underWay.empty() || random() % 3 == 0)) {
                auto ready = notReady.begin();
                std::advance(ready, random() % notReady.size());
                schedule.lastStepReady(*ready);
                notReady.erase(ready);
                continue;
            }
            // Here all entries are read, no last step is still to turn ready and the schedule
            // offered no task, so nothing more can happen. Whether all entries are done is checked
            // after the loop.
            if (underWay.empty())
                break;
            const auto ending = underWay.begin() + static_cast<std::ptrdiff_t>(random() % underWay.size());
            const Task task = *ending;
            underWay.erase(ending);
            ++tick;
            const std::size_t i = task.index;
            if (task.kind == Task::Kind::Look) {
                for (std::size_t k = i; k < i + task.count; ++k)
                    schedule.completeLook(k, orderings[k]);
            } else if (task.kind == Task::Kind::LastStep) {
                schedule.completeLastStep(i);
                spans.end[i] = tick;
            } else {
                // Short on the first attempt only, so the second one, made alone, goes through.
                const bool isShort = shortOnce[i] && !ranShort[i];
                ranShort[i] = ranShort[i] || isShort;
                // The space is added inside the condition, and so just for operations that needed
                // some and did not run short. With a capacity of 20, 18 used and 3 more the sum is
                // 21: allowed if the operation ran without others taking space, counted as an
                // overflow if one is still under way.
                if (!isShort && orderings[i].space > 0 &&
                    (used += orderings[i].space) > capacity && takingSpace() > 0)
                    ++overflowsSideBySide;
                // The end is set here only when no last step is left. In the other two outcomes it
                // stays 0 until the entry is really done, so the checks treat the entry as
                // unfinished.
                switch (schedule.completeOperation(i, {lastStep[i], isShort, !readyLate[i]})) {
                case runs::AfterOperation::Done:
                    spans.end[i] = tick;
                    break;
                case runs::AfterOperation::LastStepWaits:
                    waiting.insert(i);
                    if (readyLate[i])
                        notReady.insert(i);
                    break;
                case runs::AfterOperation::RunsAgain:
                    break;
                }
            }
            // Must come before the next tasks are taken: an operation that runs again expects
            // waiting to be empty, and the last steps given up for it leave that set here.
            takeNotices();
        }
        // Comes before the check of the rules, which reads the end of every entry; one left
        // unfinished would still have 0 there.
        EXPECT_EQ(schedule.frontier(), count) << "left unfinished";
        EXPECT_EQ(overflowsSideBySide, 0);
        expectRulesKept(orderings, spans);
    }
}

} // namespace
} // namespace fennotra::testing
