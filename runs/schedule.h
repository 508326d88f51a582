// The rules of a run's schedule, as a state machine with no threads and no
// clock: its driver adds the entries it reads and tells what each task ended
// with, and asks for the next task that may start. A pool of workers drives
// it; one worker drives the same schedule serially. Internal to the runs.
//
// A run on many workers ends exactly as on one worker, which does the entries
// one after the other, because the schedule keeps these rules:
//  1. Entries that share a key run one at a time, in list order.
//  2. An entry `alone` starts once every earlier entry is done and no other
//     operation is writing, and no later entry starts before it is done.
//  3. An entry that takes `space` on the shared target overlaps others only
//     while the target's free space covers the space of every unfinished
//     entry; otherwise it runs alone (2), so that the order decides what fits
//     just as it does on one worker.
//  4. An operation may end with a last step, which runs once every earlier
//     entry is done and the step is ready, in list order, on whichever worker
//     is free; the entry is done when it has run. Copies take their names in
//     it, so the names appear in list order (a memory card shows them in that
//     order) while the data is written side by side, and no worker sits idle
//     holding a finished copy. A copy's step is ready once a flush has put
//     its data on the medium: until then the workers go on copying.
//  5. No operation starts the run's distance (`mostAhead`) or more entries
//     after the first unfinished one, so that the finished copies waiting for
//     their names, each holding its temporary and open files, stay few on
//     any list.
//  6. An entry whose look already gives its result (`Ordering::result`, a
//     file that is not there) is done without an operation when it joins the
//     schedule, if nothing the run did since the look could have changed what
//     it saw: no entry it shares a key with, and no entry that runs alone, is
//     unfinished or finished after the look, and it does not run alone
//     itself. Otherwise its operation looks again in its turn.
//  7. An operation that ran short of descriptors while others were in flight
//     runs again alone in its turn (2), once the later last steps waiting for
//     their turn have been given up, their operations to run again: only what
//     it gives then is its line.
// Everything else overlaps.
//
// Tasks are given lowest entry first, so the shown line is never kept waiting
// by work further down the list, and the first unfinished entry's last step
// goes ahead of any later operation. No task waits for another entry while it
// holds its worker.
#pragma once

#include "runs/entry_result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace fennotra::runs {

// What an entry's operation may overlap (see the rules above). Worked out on
// a worker, by the entry's look, before the operation may start.
struct Ordering {
    std::vector<std::string> keys;
    bool alone = false;
    std::uint64_t space = 0;              // bytes it may take on the target, allocation included
    std::optional<EntryResult> result; // rule 6: what the operation would give
};

// Rule 5's distance where a run asks for none.
inline constexpr std::size_t kMostAhead = 64;

// Work the schedule lets a free worker start.
struct Task {
    enum class Kind {
        Look,      // work out the orderings of entries index .. index + count - 1
        Operation, // the entry's operation
        LastStep,  // the last step its operation left (rule 4)
    };
    Kind kind = Kind::Look;
    std::size_t index = 0;
    std::size_t count = 1;
};

// How an operation ended, as far as the rules care.
struct OperationEnd {
    bool lastStep = false;           // it left a last step to run in its turn
    bool shortOfDescriptors = false; // it failed for want of descriptors (rule 7)
    bool lastStepReady = true;       // its last step may run once its turn comes (else lastStepReady())
};

// What becomes of an entry whose operation ended.
enum class AfterOperation {
    Done,          // its line is the one the operation gave
    LastStepWaits, // its last step is to be kept until its turn
    RunsAgain,     // what it gave is dropped: it runs again alone (rule 7)
};

// What the schedule decided on its own while handling an event, for its
// driver to carry out.
struct Notice {
    enum class Kind {
        DoneAtLook,      // done without an operation; its result is `result` (rule 6)
        LastStepGivenUp, // its waiting last step goes unrun, its operation runs again (rule 7)
    };
    Kind kind = Kind::DoneAtLook;
    std::size_t index = 0;
    EntryResult result;
};

class Schedule {
public:
    // The target's free space for rule 3; nothing when unknown (then every
    // entry overlaps).
    using FreeSpace = std::function<std::optional<std::uint64_t>()>;

    explicit Schedule(std::size_t mostAhead = kMostAhead, FreeSpace freeSpace = {});

    // Entries in: `count` more after those added before. Their looks may start.
    void add(std::size_t count);

    // Whether takeTask() has a task to give now.
    bool hasTask() const;
    // The next task that may start, lowest entry first; looks go up to
    // `looksAtOnce` entries in one task. The task is under way from now on.
    std::optional<Task> takeTask(std::size_t looksAtOnce = 1);

    // A look ended with the entry's ordering. Orderings join the schedule in
    // list order, once every earlier one is in.
    void completeLook(std::size_t index, Ordering ordering);
    AfterOperation completeOperation(std::size_t index, OperationEnd end);
    void completeLastStep(std::size_t index);
    // The waiting last step of the entry, not ready when its operation ended,
    // is ready now. Nothing for an entry with no such step.
    void lastStepReady(std::size_t index);

    // After a failure: no task starts any more; those under way may still end.
    void stop();

    // The first unfinished entry; every entry before it is done.
    std::size_t frontier() const { return frontier_; }
    bool isDone(std::size_t index) const;

    // Hands the notices since the last call to `each`, oldest first.
    template <typename Each>
    void takeNotices(Each each) {
        for (Notice& notice : notices_)
            each(notice);
        notices_.clear();
    }

private:
    struct Entry {
        Ordering ordering;
        std::vector<std::size_t> dependents; // later entries waiting for this one
        std::size_t waitingFor = 0;          // earlier entries this one must follow
        std::uint64_t lookedAt = 0;          // changes_ when its look began (rule 6)
        bool ordered = false;
        bool held = false;          // waits in held_ for an earlier entry that runs alone
        bool retried = false;       // runs again alone, short of descriptors before (rule 7)
        bool queued = false;        // its operation is, or was, in jobs_
        bool lastStepWaits = false; // its last step waits for its turn (rule 4)
        bool lastStepReady = false; // and may run once its turn comes
        bool done = false;
    };

    enum class JobKind { Operation, LastStep };
    struct Job {
        std::size_t index = 0;
        JobKind kind = JobKind::Operation;
        bool operator>(const Job& other) const {
            return index != other.index ? index > other.index : kind > other.kind;
        }
    };

    // Rule 6 remembers when each key last saw a change, by buckets of the
    // key's hash: a shared bucket only sends an entry to look again.
    static constexpr std::size_t kKeyBuckets = 4096;

    Entry& entry(std::size_t index) { return entries_[index - forgotten_]; }
    const Entry& entry(std::size_t index) const { return entries_[index - forgotten_]; }
    static std::size_t bucketOf(const std::string& key);

    void enlist(std::size_t index);
    bool unchangedSinceLook(const Entry& e) const;
    void follow(std::size_t later, std::size_t earlier);
    void releaseIfReady(std::size_t index);
    bool checkRoom();
    void releaseFirstAlone();
    void runAgainAlone(std::size_t index);
    void giveUpWaitingAfter(std::size_t index);
    void finish(std::size_t index, bool operated);
    void queueFrontierStep();
    void noteChange(const Ordering& ordering);
    void releaseHeld();
    bool lookNext() const;

    const std::size_t mostAhead_;
    const FreeSpace freeSpace_;

    std::deque<Entry> entries_;  // entries forgotten_ .. added_-1
    std::size_t forgotten_ = 0;  // entries done before the frontier, no longer kept
    std::size_t added_ = 0;      // entries added so far
    std::size_t looksTaken_ = 0; // entries whose look a task has taken
    std::size_t enlisted_ = 0;   // entries whose ordering joined the schedule
    std::size_t frontier_ = 0;
    std::priority_queue<Job, std::vector<Job>, std::greater<>> jobs_;
    std::unordered_map<std::string, std::size_t> lastHolder_; // key -> latest unfinished entry
    std::set<std::size_t> alone_;                             // unfinished entries that run alone
    std::vector<std::size_t> held_;          // later entries waiting for the first of them
    std::uint64_t pendingSpace_ = 0;         // of the enlisted, unfinished entries
    std::optional<std::uint64_t> askedFree_; // the target's free space when last asked
    std::uint64_t finishedSpace_ = 0;        // of the entries finished since then
    std::size_t operating_ = 0;              // operations under way: the writers
    std::uint64_t changes_ = 0;              // operations finished: rule 6's count
    std::array<std::uint64_t, kKeyBuckets> keyChanged_{}; // changes_ at a key's latest finish
    std::uint64_t aloneChanged_ = 0; // changes_ at the latest finish of an entry alone
    bool stopped_ = false;
    std::vector<Notice> notices_;
};

} // namespace fennotra::runs
