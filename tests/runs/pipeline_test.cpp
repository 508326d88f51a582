// The run engine over made-up operations: what may overlap, in which order
// lines come, and how a failure stops the run.
#include "runs/pipeline.h"
#include "tests/runs/recording_host.h"
#include "tests/runs/rules_kept.h"
#include "text/utf8.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <thread>

namespace fennotra::testing {
namespace {

using namespace std::chrono_literals;

runs::EntryResult resultFor(std::size_t i) {
    return runs::EntryResult::deleted(u"done " + text::fromUtf8(std::to_string(i)));
}

std::u16string lineFor(std::size_t i) {
    return runs::resultLine(resultFor(i));
}

// An entry whose look no worker takes together with entry 0's, and that the
// workers still look at while entry 0 is unfinished (no further than the
// engine's distance of rule 5).
constexpr std::size_t kFarDown = 40;

std::size_t indexOf(const std::u16string& entry) {
    return std::stoul(text::toUtf8(entry));
}

void fillEntries(RecordingHost& host, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        host.entries.push_back(text::fromUtf8(std::to_string(i)));
}

// A last step made of a function; `dropped`, when given, tells that it went unrun.
class StepOf : public runs::LastStep {
public:
    explicit StepOf(std::function<runs::EntryResult()> run, std::atomic<bool>* dropped = nullptr)
        : run_(std::move(run)), dropped_(dropped) {}
    ~StepOf() override {
        if (dropped_ && !ran_)
            *dropped_ = true;
    }
    runs::EntryResult run() override {
        ran_ = true;
        return run_();
    }

private:
    std::function<runs::EntryResult()> run_;
    std::atomic<bool>* dropped_;
    bool ran_ = false;
};

runs::Outcome lastStep(std::function<runs::EntryResult()> run, std::atomic<bool>* dropped = nullptr) {
    return runs::Outcome(std::make_unique<StepOf>(std::move(run), dropped));
}

// The pool drives the schedule faithfully, and the window gets the lines in
// list order with the bar stepped before each: random keys, entries that run
// alone and operations that end in a last step, over many runs, keep the
// schedule's rules on real workers (its own tests end tasks in many more
// orders), and an operation that takes more than the space left runs while
// no other that takes space does (as on one worker). Whether the workers
// overlap at all is the next test's matter.
TEST(Pipeline, keepsTheOrderingRules) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const std::size_t count = 1 + random() % 60;
        std::vector<runs::Ordering> orderings(count);
        std::vector<bool> takesTurn(count);
        for (std::size_t i = 0; i < count; ++i) {
            orderings[i] = randomOrdering(random); // some entries also run alone for want of space
            takesTurn[i] = random() % 2 == 0;
        }
        // The space runs out as the operations end, so that entries turn to
        // running alone while later ones are under way.
        const std::uint64_t capacity = 10 + random() % 60;
        std::atomic<std::uint64_t> used{0};
        std::atomic<int> takingSpace{0}; // operations under way that take some
        std::atomic<int> overflowsSideBySide{0};
        // Each entry's ticks written by one worker at a time, read after the run.
        Spans spans(count);
        std::atomic<std::size_t> clock{1};
        const runs::EntryWork work{
            [&](const std::u16string& entry) { return orderings[indexOf(entry)]; },
            [&](std::size_t, const std::u16string& entry) {
                const std::size_t i = indexOf(entry);
                spans.start[i] = clock++;
                const std::uint64_t space = orderings[i].space;
                takingSpace += space > 0;
                std::this_thread::yield();
                if (space > 0 && (used += space) > capacity && takingSpace > 1)
                    ++overflowsSideBySide;
                takingSpace -= space > 0;
                if (takesTurn[i])
                    return lastStep([&, i] {
                        spans.stepStart[i] = clock++;
                        spans.end[i] = clock++;
                        return resultFor(i);
                    });
                spans.end[i] = clock++;
                return runs::Outcome(resultFor(i));
            },
            [&]() -> std::optional<std::uint64_t> {
                return capacity - std::min<std::uint64_t>(used, capacity);
            }};
        RecordingHost host;
        fillEntries(host, count);
        host.bar.setMaximum(count);

        runs::runEntries(host, count, work, 4);

        std::vector<std::string> expected;
        std::vector<std::string> steps;
        for (const std::string& call : host.calls)
            if (call.rfind("position=", 0) == 0 || call.rfind("replace(", 0) == 0)
                steps.push_back(call);
        for (std::size_t i = 0; i < count; ++i) {
            expected.push_back("position=" + std::to_string(i + 1));
            expected.push_back("replace(" + std::to_string(i) + ", " +
                               text::toUtf8(lineFor(i)) + ")");
        }
        EXPECT_EQ(steps, expected);
        EXPECT_EQ(overflowsSideBySide, 0);
        expectRulesKept(orderings, spans);
    }
}

// An operation that ends only when the test lets it.
class Gate {
public:
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // False when the gate stayed shut for far longer than any machine needs,
    // or for `patience` where staying shut is the expected outcome.
    bool passThrough(std::chrono::milliseconds patience = 60s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The workers do work side by side: two operations with nothing in common
// each wait until the other has started. Where the target's free space could
// not hold every unfinished copy, they run one at a time instead.
TEST(Pipeline, overlapsWhereNoRuleForbidsIt) {
    const struct {
        std::uint64_t freeSpace;
        bool overlap;
    } cases[] = {{100, true}, {10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freeSpace);
        Gate started[2];
        std::atomic<int> active{0};
        std::atomic<int> mostActive{0};
        bool metTheOther[2] = {false, false};
        const runs::EntryWork work{
            [](const std::u16string&) {
                runs::Ordering ordering;
                ordering.space = 6;
                return ordering;
            },
            [&](std::size_t, const std::u16string& entry) {
                const std::size_t i = indexOf(entry);
                const int now = ++active;
                for (int seen = mostActive; now > seen && !mostActive.compare_exchange_weak(seen, now);) {
                }
                started[i].open();
                // Without room the first waits a moment for the second in vain:
                // on a busy machine that may miss a fault, never invent one.
                if (c.overlap || i == 0)
                    metTheOther[i] = started[1 - i].passThrough(c.overlap ? 60s : 200ms);
                --active;
                return resultFor(i);
            },
            [&]() -> std::optional<std::uint64_t> { return c.freeSpace; }};
        RecordingHost host;
        fillEntries(host, 2);

        runs::runEntries(host, 2, work, 2);

        if (c.overlap) {
            EXPECT_TRUE(metTheOther[0] && metTheOther[1]) << "the workers never worked side by side";
        } else {
            EXPECT_FALSE(metTheOther[0]) << "overlapped although the space could run out";
            EXPECT_EQ(mostActive, 1);
        }
        EXPECT_EQ(host.entries[1], lineFor(1));
    }
}

// The window keeps handling events while an operation takes long: the
// operation of entry 0 ends only once the window has waited for events.
TEST(Pipeline, windowHandlesEventsWhileAnOperationRuns) {
    Gate gate;
    bool passed = false;
    const runs::EntryWork work{[](const std::u16string&) { return runs::Ordering{}; },
                               [&](std::size_t, const std::u16string& entry) {
                                   passed = gate.passThrough();
                                   return resultFor(indexOf(entry));
                               },
                               {}};
    RecordingHost host;
    fillEntries(host, 1);
    host.onCall = [&](const std::string& call) {
        if (call == "waitForEvents")
            gate.open();
    };

    runs::runEntries(host, 1, work, 2);

    EXPECT_TRUE(passed);
    EXPECT_EQ(host.entries[0], lineFor(0));
}

// A last step that waits for something outside the run (a copy's name for a
// flush to cover its data) holds its line, never a worker: with one worker
// the operations go on ahead of it, each step runs only once ready, the lines
// still come in list order, and the run lets go of its watcher at the end.
TEST(Pipeline, aLastStepNotReadyHoldsItsLineNotTheWorker) {
    constexpr std::size_t kCount = 100;
    std::atomic<std::size_t> operated{0};
    std::atomic<std::size_t> covered{0}; // the outside event: steps up to here are ready
    std::atomic<bool> ranEarly{false};
    std::atomic<bool> wentAhead{false};

    class Waiting : public runs::LastStep {
    public:
        Waiting(std::size_t index, std::size_t turn, const std::atomic<std::size_t>& covered,
                std::atomic<bool>& ranEarly)
            : index_(index), turn_(turn), covered_(covered), ranEarly_(ranEarly) {}
        bool ready() override { return turn_ <= covered_; }
        runs::EntryResult run() override {
            if (!ready())
                ranEarly_ = true;
            return resultFor(index_);
        }

    private:
        std::size_t index_, turn_;
        const std::atomic<std::size_t>& covered_;
        std::atomic<bool>& ranEarly_;
    };

    std::mutex watching;
    std::function<void()> watcher; // guarded by `watching`
    bool letGo = false;            // guarded by `watching`
    runs::EntryWork work{[](const std::u16string&) { return runs::Ordering{}; },
                         [&](std::size_t, const std::u16string& entry) {
                             const std::size_t turn = ++operated;
                             if (turn > covered + 1)
                                 wentAhead = true;
                             return runs::Outcome(std::make_unique<Waiting>(
                                 indexOf(entry), turn, covered, ranEarly));
                         },
                         {}};
    work.watchLastSteps = [&](std::function<void()> wake) {
        const std::lock_guard lock(watching);
        letGo = !wake;
        watcher = std::move(wake);
    };
    std::atomic<bool> over{false};
    std::thread outside([&] {
        while (!over) {
            std::this_thread::sleep_for(1ms);
            covered = operated.load();
            const std::lock_guard lock(watching);
            if (watcher)
                watcher();
        }
    });
    RecordingHost host;
    fillEntries(host, kCount);

    runs::runEntries(host, kCount, work, runs::Reach{1, 64});
    over = true;
    outside.join();

    for (std::size_t i = 0; i < kCount; ++i)
        EXPECT_EQ(host.entries[i], lineFor(i));
    EXPECT_FALSE(ranEarly);
    EXPECT_TRUE(wentAhead) << "the worker waited with its step";
    EXPECT_TRUE(letGo);
}

// A failure, from the window or from an operation, stops the run: nothing
// starts afterwards, what was in flight finishes before the run returns and
// its line is shown, and the failure travels on. The slow entry is in flight
// when the failing one fails; it ends only once the failure is known (at the
// window's next wait, or when the failing worker wakes the window), and every
// later entry has to wait for it, so none may start at all.
TEST(Pipeline, failureStopsNewWorkDrainsWhatRunsAndTravelsOn) {
    enum class From { Window, Operation };
    for (const From from : {From::Window, From::Operation}) {
        SCOPED_TRACE(from == From::Window ? "window" : "operation");
        constexpr std::size_t kCount = 40;
        // The window fails replacing line 1; an operation fails as the first.
        const std::size_t failing = from == From::Window ? 1 : 0;
        const std::size_t slow = failing + 1;
        Gate slowGate, slowStarted;
        std::atomic<bool> failed{false};
        std::atomic<bool> laterStarted{false};
        std::atomic<bool> slowEnded{false};
        const runs::EntryWork work{[&](const std::u16string& entry) {
                                       runs::Ordering ordering;
                                       if (indexOf(entry) >= slow)
                                           ordering.keys = {"k"};
                                       return ordering;
                                   },
                                   [&](std::size_t, const std::u16string& entry) {
                                       const std::size_t i = indexOf(entry);
                                       if (i > slow)
                                           laterStarted = true;
                                       if (i == failing)
                                           slowStarted.passThrough();
                                       if (i == slow) {
                                           slowStarted.open();
                                           slowGate.passThrough();
                                           slowEnded = true;
                                       }
                                       if (i == failing && from == From::Operation) {
                                           failed = true;
                                           throw std::bad_alloc();
                                       }
                                       return resultFor(i);
                                   },
                                   {}};
        RecordingHost host;
        fillEntries(host, kCount);
        host.bar.setMaximum(kCount);
        if (from == From::Window) {
            host.failingCalls = {"replace(1,"};
            host.onCall = [&](const std::string& call) {
                failed = failed || call.rfind("replace(1,", 0) == 0;
                if (failed && call == "waitForEvents")
                    slowGate.open(); // the drain's wait
            };
        } else {
            // Nothing else wakes the window before the slow line is done.
            host.onWake = [&] {
                if (failed)
                    slowGate.open();
            };
        }

        if (from == From::Window)
            EXPECT_THROW(runs::runEntries(host, kCount, work, 3), HostFailure);
        else
            EXPECT_THROW(runs::runEntries(host, kCount, work, 3), std::bad_alloc);

        EXPECT_TRUE(slowEnded) << "returned before the operation in flight ended";
        EXPECT_FALSE(laterStarted);
        if (from == From::Window) {
            EXPECT_EQ(host.entries[0], lineFor(0));
        }
        EXPECT_EQ(host.entries[failing], text::fromUtf8(std::to_string(failing)))
            << "its replacement failed, or its operation";
        EXPECT_EQ(host.entries[slow], lineFor(slow)) << "a finished operation's line is shown";
        EXPECT_EQ(host.entries[slow + 1], text::fromUtf8(std::to_string(slow + 1)));
    }
}

// A last step behind an entry that fails is dropped unrun (a copy's
// temporary goes with it): the run ends with the failure, and the entry's
// line stays as it was.
TEST(Pipeline, aLastStepIsDroppedWhenTheRunFails) {
    Gate staged;
    std::atomic<bool> ran{false};
    std::atomic<bool> dropped{false};
    const runs::EntryWork work{[](const std::u16string&) { return runs::Ordering{}; },
                               [&](std::size_t, const std::u16string& entry) {
                                   if (indexOf(entry) == 0) {
                                       staged.passThrough();
                                       throw std::bad_alloc();
                                   }
                                   staged.open();
                                   return lastStep([&] {
                                       ran = true;
                                       return resultFor(1);
                                   }, &dropped);
                               },
                               {}};
    RecordingHost host;
    fillEntries(host, 2);

    EXPECT_THROW(runs::runEntries(host, 2, work, 2), std::bad_alloc);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(host.entries[1], u"1");
}

// The workers and the distance fit the descriptors the process may still
// open, with a worker's operation and a waiting last step each holding theirs:
// as asked where there is no limit or the entries hold none, cut where they
// are few, and one worker with a distance of 1 where not even two fit.
TEST(Pipeline, reachFitsTheDescriptorsLeft) {
    runs::EntryWork copies;
    copies.mostAhead = 256;
    copies.descriptorsOperating = 6;
    copies.descriptorsWaiting = 4;
    const runs::EntryWork deletes;
    const struct {
        const char* name;
        const runs::EntryWork& work;
        std::size_t workers;
        std::optional<std::size_t> descriptors;
        runs::Reach reach;
    } cases[] = {
        {"no limit", copies, 4, std::nullopt, {4, 256}},
        {"plenty", copies, 4, 4000, {4, 256}},
        {"the distance cut", copies, 4, 1000, {4, 244}},
        {"the workers cut too", copies, 1024, 200, {20, 20}},
        {"few", copies, 4, 30, {3, 3}},
        {"two entries exactly", copies, 4, 10, {1, 1}},
        {"not even two", copies, 4, 9, {1, 1}},
        {"none", copies, 4, 0, {1, 1}},
        {"entries that hold none", deletes, 64, 0, {64, runs::kMostAhead}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const runs::Reach reach = runs::reachWithin(c.work, c.workers, c.descriptors);
        EXPECT_EQ(reach.workers, c.reach.workers);
        EXPECT_EQ(reach.mostAhead, c.reach.mostAhead);
        if (c.descriptors && reach.mostAhead > 1) {
            EXPECT_LE(reach.workers * c.work.descriptorsOperating +
                          reach.mostAhead * c.work.descriptorsWaiting,
                      *c.descriptors);
        }
    }
}

// Rule 7 on the workers: an operation that ran short of descriptors while
// others were in flight runs again in its turn with no other operation under
// way, and the later copies that had staged have given up their last steps
// (and the descriptors they hold) before it starts; only what it gives then is
// its line, also when it runs short again alone. When it fails, later copies
// have staged, ready to start the moment its turn comes. The schedule's own
// tests take the other orders of events.
TEST(Pipeline, anOperationShortOfDescriptorsRunsAgainAloneInItsTurn) {
    constexpr std::size_t kCount = 12;
    constexpr std::size_t kShort = 4;
    const runs::EntryResult tooManyOpen = runs::EntryResult::notDeleted(u"too many open files", 0);
    const struct {
        const char* name;
        int shortAttempts;
    } cases[] = {
        {"later copies staged", 1},
        {"short again alone", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gate laterStaged, startedDuringRetry;
        std::atomic<int> active{0};
        std::atomic<int> liveSteps{0};
        std::atomic<std::size_t> staged{0};
        std::atomic<bool> retrying{false};
        int attempts = 0; // only entry kShort's operation counts them, one at a time
        int othersActiveOnRetry = -1;
        int liveStepsOnRetry = -1;
        bool overlapped = true;
        struct Alive {
            explicit Alive(std::atomic<int>& n) : n(n) { ++n; }
            ~Alive() { --n; }
            std::atomic<int>& n;
        };
        const runs::EntryWork work{
            [](const std::u16string&) { return runs::Ordering{}; },
            [&](std::size_t, const std::u16string& entry) -> runs::Outcome {
                const std::size_t i = indexOf(entry);
                const Alive operating(active);
                if (retrying)
                    startedDuringRetry.open();
                if (i == kShort) {
                    const int attempt = ++attempts;
                    if (attempt == 1) {
                        EXPECT_TRUE(laterStaged.passThrough());
                    }
                    if (attempt == 2) {
                        othersActiveOnRetry = active - 1;
                        liveStepsOnRetry = liveSteps;
                        retrying = true;
                        // Expected to stay shut: on a busy machine that may miss a
                        // fault, never invent one.
                        overlapped = startedDuringRetry.passThrough(200ms);
                        retrying = false;
                    }
                    if (attempt > c.shortAttempts)
                        return resultFor(i);
                    runs::Outcome outcome(tooManyOpen);
                    outcome.shortOfDescriptors = true;
                    return outcome;
                }
                if (i > kShort && ++staged == 3)
                    laterStaged.open();
                return lastStep(
                    [i, alive = std::make_shared<Alive>(liveSteps)] { return resultFor(i); });
            },
            {}};
        RecordingHost host;
        fillEntries(host, kCount);

        runs::runEntries(host, kCount, work, runs::Reach{4, runs::kMostAhead});

        EXPECT_EQ(attempts, 2);
        EXPECT_EQ(othersActiveOnRetry, 0);
        EXPECT_EQ(liveStepsOnRetry, 0) << "later copies kept their descriptors";
        EXPECT_FALSE(overlapped) << "a later entry started while it ran again";
        for (std::size_t i = 0; i < kCount; ++i)
            EXPECT_EQ(host.entries[i],
                      i == kShort && c.shortAttempts == 2 ? runs::resultLine(tooManyOpen) : lineFor(i))
                << i;
    }
}

// The drain also waits for an ordering being worked out when the run fails,
// and the window is woken when it ends.
TEST(Pipeline, drainWaitsForAnOrderingInFlight) {
    constexpr std::size_t kSlow = kFarDown;
    Gate orderStarted, orderGate;
    std::atomic<bool> orderEnded{false};
    bool failed = false;
    const runs::EntryWork work{[&](const std::u16string& entry) {
                                   if (indexOf(entry) == kSlow) {
                                       orderStarted.open();
                                       orderGate.passThrough();
                                       orderEnded = true;
                                   }
                                   return runs::Ordering{};
                               },
                               [&](std::size_t, const std::u16string& entry) {
                                   if (indexOf(entry) == 0)
                                       orderStarted.passThrough();
                                   return resultFor(indexOf(entry));
                               },
                               {}};
    RecordingHost host;
    fillEntries(host, kSlow + 1);
    host.failingCalls = {"replace(0,"};
    host.onCall = [&](const std::string& call) {
        failed = failed || call.rfind("replace(0,", 0) == 0;
        if (failed && call == "waitForEvents")
            orderGate.open(); // only once the run drains
    };

    EXPECT_THROW(runs::runEntries(host, kSlow + 1, work, 3), HostFailure);
    EXPECT_TRUE(orderEnded);
}

} // namespace
} // namespace fennotra::testing
