// The run engine: the entries' file operations on worker threads, their result
// lines handed to the window in list order. Internal to the runs.
//
// A run on many workers ends exactly as on one worker, which does the entries
// one after the other, because the workers keep these rules:
//  1. Entries that share a key run one at a time, in list order.
//  2. An entry `alone` starts once every earlier entry is done and no other
//     operation is writing, and no later entry starts before it is done.
//  3. An entry that takes `space` on the shared target overlaps others only
//     while the target's free space covers the space of every unfinished
//     entry; otherwise it runs alone (2), so that the order decides what fits
//     just as it does on one worker.
//  4. An operation may end with a last step (Outcome::last), which runs once
//     every earlier entry is done, in list order, on whichever worker is free;
//     the entry is done when it has run. Copies take their names in it, so the
//     names appear in list order (a memory card shows them in that order)
//     while the data is written side by side, and no worker sits idle holding
//     a finished copy.
//  5. No operation starts the run's distance (Reach::mostAhead) or more
//     entries after the first unfinished one, so that the finished copies
//     waiting for their names, each holding its temporary and open files,
//     stay few on any list. The distance and the workers are cut to the
//     descriptors the process may still open.
//  6. An entry whose look already gives its result (`Ordering::result`, a
//     file that is not there) is done without an operation when it joins the
//     schedule, if nothing the run did since the look could have changed what
//     it saw: no entry it shares a key with, and no entry that runs alone, is
//     unfinished or finished after the look, and it does not run alone
//     itself. Otherwise its operation looks again in its turn.
//  7. An operation that ran short of descriptors (Outcome::shortOfDescriptors)
//     while others were in flight runs again alone in its turn (2), once
//     the later copies that wait for their names have given theirs back and
//     are to be made again: only what it gives then is its line.
// Everything else overlaps.
#pragma once

#include "runs/host.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fennotra::runs {

// What an entry's operation may overlap (see the rules above). Worked out on
// a worker before the operation may start.
struct Ordering {
    std::vector<std::string> keys;
    bool alone = false;
    std::uint64_t space = 0;              // bytes it may take on the target, allocation included
    std::optional<std::u16string> result; // rule 6: the line the operation would give
};

// An operation's part that must come in list order (rule 4): the result line
// of an entry whose operation gave it. Dropped unrun when the run fails.
class LastStep {
public:
    virtual ~LastStep() = default;
    virtual std::u16string run() = 0;
};

// What an operation ends with: its result line, or the step that gives it.
struct Outcome {
    Outcome(std::u16string line) : line(std::move(line)) {}
    Outcome(std::unique_ptr<LastStep> last) : last(std::move(last)) {}
    std::u16string line;
    std::unique_ptr<LastStep> last;
    // It failed for want of descriptors (EMFILE, ENFILE), which one worker
    // may not have met (rule 7).
    bool shortOfDescriptors = false;
};

// Rule 5's distance where a run asks for none.
inline constexpr std::size_t kMostAhead = 64;

// What a run does on its workers.
struct EntryWork {
    std::function<Ordering(const std::u16string& entry)> order;
    std::function<Outcome(const std::u16string& entry)> operate;
    // The target's free space for rule 3; nothing when unknown (then every
    // entry overlaps). Called under the engine's lock: keep it quick. Asked
    // again only when the engine's own count from the last answer falls short.
    std::function<std::optional<std::uint64_t>()> freeSpace;
    // Rule 5's distance this run would go.
    std::size_t mostAhead = kMostAhead;
    // Descriptors an entry holds while its operation runs, and while its last
    // step waits for its turn; none: the run is not cut to the descriptors.
    std::size_t descriptorsOperating = 0;
    std::size_t descriptorsWaiting = 0;
};

// How many operations a run has in flight at most, and how far ahead.
struct Reach {
    std::size_t workers = 1;
    std::size_t mostAhead = kMostAhead;
    bool operator==(const Reach&) const = default;
};

// Descriptors kept back from a run for the window's toolkit and the run's own
// (the write-back's thread, the final flush).
inline constexpr std::size_t kDescriptorReserve = 16;

// The descriptors the process may still open, less kDescriptorReserve;
// nothing where there is no such limit (Windows' handles).
std::optional<std::size_t> freeDescriptors();

// `workers` and the run's distance, cut so that `workers` operations and the
// last steps waiting within the distance hold at most `descriptors`: one
// worker and a distance of 1 where even two entries would not fit.
Reach reachWithin(const EntryWork& work, std::size_t workers,
                  std::optional<std::size_t> descriptors);

// What the operations of a run mostly wait on, which sets how many are worth
// running at once.
enum class Load {
    Data,     // copies: the disk's bandwidth
    Metadata, // deletes: the file system's journal, which takes many small updates at once
};

// `requested`, or when 0 a count suited to `load` on this machine.
std::size_t workerCount(std::size_t requested, Load load);

// Reads entries 0..count-1 on the calling (window's) thread, works ahead of
// the shown line on `workers` threads, and for each entry in list order steps
// the progress bar and replaces the line once its operation is done. Between
// slices of at most a few tens of milliseconds the window handles its events.
// On a failure (from the host, or an exception out of an operation) no further
// operation starts, the ones in flight are waited for, the lines of all
// finished operations are shown where the host still allows, and the failure
// travels on.
// The reach is `workers` cut to freeDescriptors(), or `reach` as given.
void runEntries(Host& host, std::size_t count, const EntryWork& work, std::size_t workers);
void runEntries(Host& host, std::size_t count, const EntryWork& work, Reach reach);

// Runs `job` on a thread of its own while the window handles its events;
// its exception, if any, travels on. Always waits for the job to end.
void runOnWorker(Host& host, const std::function<void()>& job);

} // namespace fennotra::runs
