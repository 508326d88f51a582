// The run engine: the entries' file operations on worker threads, their result
// lines handed to the window in list order. Internal to the runs.
//
// Three parts: the rules of what may overlap (runs/schedule.h, with no
// threads and no clock), the pool of workers that drives them, and on the
// window's thread the pacing of finished lines and, after a failure, the
// draining of what is still under way.
#pragma once

#include "runs/host.h"
#include "runs/schedule.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fennotra::runs {

// An operation's part that must come in list order (the schedule's rule 4):
// the result line of an entry whose operation gave it. Dropped unrun when the
// run fails.
class LastStep {
public:
    virtual ~LastStep() = default;
    virtual EntryResult run() = 0;
    // Whether run() would go ahead at once rather than wait for something
    // outside the run (a copy's name waits for a flush to cover its data).
    // Until it is, its turn waits and the workers go on with other entries;
    // the work's watchLastSteps tells when to ask again.
    virtual bool ready() { return true; }
};

// What an operation ends with: its result line, or the step that gives it.
struct Outcome {
    Outcome(EntryResult result) : result(std::move(result)) {}
    Outcome(std::unique_ptr<LastStep> last) : last(std::move(last)) {}
    EntryResult result;
    std::unique_ptr<LastStep> last;
    // It failed for want of descriptors (EMFILE, ENFILE), which one worker
    // may not have met (rule 7).
    bool shortOfDescriptors = false;
};

// What a run does on its workers.
struct EntryWork {
    std::function<Ordering(const std::u16string& entry)> order;
    // `index` is the entry's place in the list.
    std::function<Outcome(std::size_t index, const std::u16string& entry)> operate;
    // The target's free space for rule 3; nothing when unknown (then every
    // entry overlaps). Called under the engine's lock: keep it quick. Asked
    // again only when the engine's own count from the last answer falls short.
    std::function<std::optional<std::uint64_t>()> freeSpace;
    // Where last steps may not be ready: called with a function to call
    // whenever some may have turned ready, and with an empty one before the
    // run lets go of them. Any thread may call it, with no lock of the
    // run's held.
    std::function<void(std::function<void()>)> watchLastSteps = {};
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
    Data,     // copies: the disk's bandwidth, and the target folder's lock for their names
    Reads,    // copies read back: the disk, which serves many reads at once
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
