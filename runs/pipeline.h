// The run engine: the entries' file operations on worker threads, their result
// lines handed to the window in list order. Internal to the runs.
#pragma once

#include "runs/host.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace fennotra::runs {

// Which operations an entry's operation may overlap. Worked out on a worker
// before the operation may start; entries are ordered in list order.
struct Ordering {
    // Entries that share a key never overlap and keep their list order.
    std::vector<std::string> keys;
    // Starts only once every earlier entry is done.
    bool afterAllEarlier = false;
    // No later entry starts before this one is done.
    bool beforeAllLater = false;
};

// What a run does on its workers.
struct EntryWork {
    std::function<Ordering(const std::u16string& entry)> order;
    std::function<std::u16string(const std::u16string& entry)> operate; // the result line
};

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
void runEntries(Host& host, std::size_t count, const EntryWork& work, std::size_t workers);

// Runs `job` on a thread of its own while the window handles its events;
// its exception, if any, travels on. Always waits for the job to end.
void runOnWorker(Host& host, const std::function<void()>& job);

} // namespace fennotra::runs
