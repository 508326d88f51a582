// The run engine's threads: a pool of workers that drives the schedule, a
// pacer that owes the window the wake-ups put off, and on the window's thread
// the reading of entries, the handing over of finished lines and the draining
// after a failure. One mutex guards the schedule and what the threads share
// (Shared); the file operations themselves run outside it. The window's
// thread otherwise waits in the host's event handling; the workers wake it
// when the line it waits for is done.
#include "runs/pipeline.h"

#include "runs/guarded.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#endif

namespace fennotra::runs {

namespace {

using Clock = std::chrono::steady_clock;

// Longest stretch of window-thread work between two turns of event handling.
constexpr auto kSlice = std::chrono::milliseconds(10);
// How far the workers may run ahead of the shown line. Bounds the memory the
// run holds and how much is done ahead of a failure.
constexpr std::size_t kReadAhead = 4096;
// Looks a worker takes at once, and lines the window shows per lock round: on
// a list of missing files each look is one system call, and a lock round per
// entry made the run wait on the lock more than on the file system.
constexpr std::size_t kLooksAtOnce = 16;
constexpr std::size_t kLinesAtOnce = 256;
// The window is woken for finished lines at most this often while the run goes
// on: each wake-up costs it a turn of event handling and a repaint.
constexpr auto kGather = std::chrono::milliseconds(8);

// What the pool keeps of an entry beside the schedule.
struct Slot {
    std::u16string entry;           // fixed once the slot exists; workers read it unlocked
    EntryResult result;             // once the entry is done
    std::unique_ptr<LastStep> last; // its operation's last step, until it runs
};

// When the window is woken for finished lines.
struct Wakes {
    bool windowWaiting = false; // for the next line, or in a drain for the last task
    Clock::time_point lastWoken{};
    std::optional<Clock::time_point> due; // a wake-up the pacer owes the window
};

// What the window's thread, the workers and the pacer share.
struct Shared {
    Shared(const EntryWork& work, Reach reach) : schedule(reach.mostAhead, work.freeSpace) {}

    Slot& slot(std::size_t index) { return slots[index - base]; }
    // Carries out what the schedule decided on its own.
    void applyNotices();
    // The window waits for exactly this: the next line, or during a drain the
    // last task under way.
    bool lineAwaited() const { return stopping ? running == 0 : schedule.frontier() > base; }
    void fail(std::exception_ptr error);

    Schedule schedule;
    std::deque<Slot> slots;  // entries base .. those read; they leave once shown, so they stay put
    std::size_t base = 0;    // the next line to hand over
    std::size_t running = 0; // tasks on workers
    bool stopping = false;
    std::exception_ptr failure; // the first a worker met
    Wakes wakes;
};

void Shared::applyNotices() {
    schedule.takeNotices([this](Notice& notice) {
        Slot& s = slot(notice.index);
        switch (notice.kind) {
        case Notice::Kind::DoneAtLook:
            s.result = std::move(notice.result);
            break;
        case Notice::Kind::LastStepGivenUp:
            // Its temporary goes now, before the entry that needs the
            // descriptors back may start.
            s.last.reset();
            break;
        }
    });
}

void Shared::fail(std::exception_ptr error) {
    if (!failure)
        failure = std::move(error);
    stopping = true;
    schedule.stop();
}

class Pipeline {
public:
    Pipeline(Host& host, std::size_t count, const EntryWork& work, Reach reach)
        : host_(host), count_(count), work_(work), reach_(reach), shared_(work, reach) {}
    ~Pipeline() { stopWorkers(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void run();

private:
    using Locked = Guarded<Shared>::Locked;

    // The window's thread.
    void startWorkers();
    bool readAhead(Clock::time_point deadline);
    bool handOver(Clock::time_point deadline);
    void waitForProgress(bool moreToDo);
    void abandon();
    void drain();
    void showFinished();
    void stopWorkers();

    // The workers. Each task's work runs with the lock let go; the functions
    // return with it held, true when the window should be woken.
    void work();
    bool look(const Task& task, Locked& shared);
    bool operate(std::size_t index, Locked& shared);
    bool runLastStep(std::size_t index, Locked& shared);
    template <typename Work, typename Record>
    bool workThenRecord(Locked& shared, Work work, Record record);

    // The pacing of wake-ups, on the workers and the pacer.
    bool claimWake(Shared& shared);
    void pace();

    // Where last steps wait for something outside the run, on its thread.
    void lastStepsMayBeReady();

    Host& host_;
    const std::size_t count_;
    const EntryWork& work_;
    const Reach reach_;

    // The window's thread alone.
    std::size_t read_ = 0;  // entries read
    std::size_t shown_ = 0; // lines handed over

    Guarded<Shared> shared_;
    std::condition_variable tasksChanged_; // a task may start, or the workers stop
    std::condition_variable idle_;         // no task runs on the workers
    std::condition_variable paceChanged_;  // a wake-up is owed, or the pacer stops
    std::vector<std::thread> threads_;
    std::thread pacer_;
};

void Pipeline::run() {
    try {
        startWorkers();
        while (shown_ < count_) {
            const auto deadline = Clock::now() + kSlice;
            const bool handedAll = handOver(deadline);
            const bool readAll = readAhead(deadline);
            waitForProgress(!handedAll || !readAll);
        }
    } catch (...) {
        abandon();
        throw;
    }
    stopWorkers();
}

void Pipeline::startWorkers() {
    if (work_.watchLastSteps)
        work_.watchLastSteps([this] { lastStepsMayBeReady(); });
    const std::size_t threads =
        std::clamp<std::size_t>(reach_.workers, 1, std::max<std::size_t>(count_, 1));
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { work(); });
    pacer_ = std::thread([this] { pace(); });
}

// Reads entries into the schedule up to the read-ahead limit; false when the
// slice ran out first.
bool Pipeline::readAhead(Clock::time_point deadline) {
    const std::size_t limit = std::min(count_, shown_ + kReadAhead);
    std::vector<std::u16string> batch;
    bool inTime = true;
    while (read_ + batch.size() < limit && (inTime = Clock::now() < deadline))
        batch.push_back(host_.entry(read_ + batch.size()));
    if (batch.empty())
        return inTime;
    {
        Locked shared = shared_.lock();
        for (std::u16string& entry : batch)
            shared->slots.emplace_back().entry = std::move(entry);
        shared->schedule.add(batch.size());
    }
    read_ += batch.size();
    tasksChanged_.notify_all();
    return inTime;
}

// Steps the bar and replaces the line for every finished entry at the front,
// in list order; false when the slice ran out with more to hand over.
bool Pipeline::handOver(Clock::time_point deadline) {
    std::vector<EntryResult> lines;
    for (;;) {
        lines.clear();
        {
            Locked shared = shared_.lock();
            if (shared->failure)
                std::rethrow_exception(shared->failure);
            const std::size_t done = std::min(shared->schedule.frontier() - shown_, kLinesAtOnce);
            for (std::size_t i = 0; i < done; ++i)
                lines.push_back(shared->slots[i].result); // kept until shown, for the failure path
        }
        if (lines.empty())
            return true;
        std::size_t shown = 0;
        const auto forgetShown = [&] {
            Locked shared = shared_.lock();
            shared->slots.erase(shared->slots.begin(),
                                shared->slots.begin() + static_cast<std::ptrdiff_t>(shown));
            shared->base += shown;
            shown_ += shown;
        };
        try {
            for (; shown < lines.size() && Clock::now() < deadline; ++shown) {
                host_.setProgressPosition(host_.progressPosition() + 1);
                host_.replaceEntry(shown_ + shown, std::move(lines[shown]));
            }
        } catch (...) {
            forgetShown();
            throw;
        }
        forgetShown();
        if (shown < lines.size())
            return false;
    }
}

// Lets the window handle its events; when it has nothing else to do, until
// the next line is done.
void Pipeline::waitForProgress(bool moreToDo) {
    if (shown_ >= count_)
        return;
    {
        Locked shared = shared_.lock();
        moreToDo = moreToDo || shared->failure || shared->schedule.frontier() > shared->base;
        shared->wakes.windowWaiting = !moreToDo;
    }
    if (moreToDo)
        host_.wake(); // handle what is pending, then come straight back
    host_.waitForEvents();
}

// A failure: nothing new starts, what runs is finished, and what finished is
// shown as far as the host still lets us.
void Pipeline::abandon() {
    {
        Locked shared = shared_.lock();
        shared->stopping = true;
        shared->schedule.stop();
    }
    tasksChanged_.notify_all();
    drain();
    stopWorkers();
    showFinished();
}

// Waits for the tasks in flight, handling the window's events while possible;
// if the host fails again, simply blocks until they end.
void Pipeline::drain() {
    try {
        for (;;) {
            {
                Locked shared = shared_.lock();
                if (shared->running == 0)
                    return;
                shared->wakes.windowWaiting = true;
            }
            host_.waitForEvents();
        }
    } catch (...) {
        Locked shared = shared_.lock();
        shared.wait(idle_, [&] { return shared->running == 0; });
    }
}

// After the workers have stopped.
void Pipeline::showFinished() {
    std::vector<std::pair<std::size_t, EntryResult>> finished;
    {
        Locked shared = shared_.lock();
        for (std::size_t i = 0; i < shared->slots.size(); ++i)
            if (shared->schedule.isDone(shown_ + i))
                finished.emplace_back(shown_ + i, std::move(shared->slots[i].result));
    }
    for (auto& [index, line] : finished) {
        try {
            host_.replaceEntry(index, std::move(line));
        } catch (...) {
            // Best effort: the failure that ended the run is the one to report.
        }
    }
}

void Pipeline::stopWorkers() {
    shared_.lock()->stopping = true;
    tasksChanged_.notify_all();
    paceChanged_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    if (pacer_.joinable())
        pacer_.join();
    if (work_.watchLastSteps)
        work_.watchLastSteps({});
}

// A worker that finishes a task takes the next one under the same lock, and
// wakes another only when more are left: each task costs one lock round and
// rarely a wake-up, which a run of a million missing files feels.
void Pipeline::work() {
    Locked shared = shared_.lock();
    for (;;) {
        shared.wait(tasksChanged_, [&] { return shared->stopping || shared->schedule.hasTask(); });
        if (shared->stopping)
            return;
        const Task task = *shared->schedule.takeTask(kLooksAtOnce);
        ++shared->running;
        if (shared->schedule.hasTask())
            tasksChanged_.notify_one();
        bool wake = false;
        switch (task.kind) {
        case Task::Kind::Look:
            wake = look(task, shared);
            break;
        case Task::Kind::Operation:
            wake = operate(task.index, shared);
            break;
        case Task::Kind::LastStep:
            wake = runLastStep(task.index, shared);
            break;
        }
        if (wake || shared->failure) {
            shared.unlock();
            host_.wake();
            shared.lock();
        }
        if (shared->failure)
            return;
    }
}

// Runs `work` with the lock let go and records its result under it; either
// way the task ends, and a failure of either fails the run.
template <typename Work, typename Record>
bool Pipeline::workThenRecord(Locked& shared, Work work, Record record) {
    const auto end = [&] {
        if (--shared->running == 0)
            idle_.notify_all();
    };
    shared.unlock();
    try {
        auto result = work();
        shared.lock();
        end();
        try {
            record(std::move(result));
            shared->applyNotices();
            return claimWake(*shared);
        } catch (...) {
            shared->fail(std::current_exception());
        }
    } catch (...) {
        if (!shared.ownsLock())
            shared.lock();
        end();
        shared->fail(std::current_exception());
    }
    return true;
}

bool Pipeline::look(const Task& task, Locked& shared) {
    std::array<const std::u16string*, kLooksAtOnce> entries{};
    for (std::size_t i = 0; i < task.count; ++i)
        entries[i] = &shared->slot(task.index + i).entry;
    return workThenRecord(
        shared,
        [&] {
            std::vector<Ordering> orderings;
            orderings.reserve(task.count);
            for (std::size_t i = 0; i < task.count; ++i)
                orderings.push_back(work_.order(*entries[i]));
            return orderings;
        },
        [&](std::vector<Ordering> orderings) {
            for (std::size_t i = 0; i < task.count; ++i)
                shared->schedule.completeLook(task.index + i, std::move(orderings[i]));
        });
}

bool Pipeline::operate(std::size_t index, Locked& shared) {
    Slot& slot = shared->slot(index);
    return workThenRecord(
        shared, [&] { return work_.operate(index, slot.entry); },
        [&](Outcome outcome) {
            const OperationEnd end{outcome.last != nullptr, outcome.shortOfDescriptors,
                                   !outcome.last || outcome.last->ready()};
            switch (shared->schedule.completeOperation(index, end)) {
            case AfterOperation::Done:
                slot.result = std::move(outcome.result);
                break;
            case AfterOperation::LastStepWaits:
                slot.last = std::move(outcome.last);
                break;
            case AfterOperation::RunsAgain:
                break;
            }
        });
}

bool Pipeline::runLastStep(std::size_t index, Locked& shared) {
    Slot& slot = shared->slot(index);
    std::unique_ptr<LastStep> last = std::move(slot.last);
    return workThenRecord(
        shared,
        [&] {
            EntryResult result = last->run();
            last.reset(); // what it holds goes now, on this worker
            return result;
        },
        [&](EntryResult result) {
            slot.result = std::move(result);
            shared->schedule.completeLastStep(index);
        });
}

// The window is woken only when it waits for what is done now; for lines, no
// sooner than kGather after its last wake-up, so that it takes many at once.
bool Pipeline::claimWake(Shared& shared) {
    Wakes& wakes = shared.wakes;
    if (!wakes.windowWaiting || !shared.lineAwaited())
        return false;
    const Clock::time_point now = Clock::now();
    if (!shared.stopping && now < wakes.lastWoken + kGather) {
        if (!wakes.due) {
            wakes.due = wakes.lastWoken + kGather;
            paceChanged_.notify_one();
        }
        return false;
    }
    wakes.windowWaiting = false;
    wakes.lastWoken = now;
    return true;
}

// Every waiting last step is asked again: each may have turned ready, and
// the one at the front may then run.
void Pipeline::lastStepsMayBeReady() {
    {
        Locked shared = shared_.lock();
        const std::size_t first = shared->schedule.frontier();
        for (std::size_t i = first - shared->base; i < shared->slots.size(); ++i)
            if (const auto& last = shared->slots[i].last; last && last->ready())
                shared->schedule.lastStepReady(shared->base + i);
        if (!shared->schedule.hasTask())
            return;
    }
    tasksChanged_.notify_one();
}

// Owes the window the wake-ups that claimWake() put off.
void Pipeline::pace() {
    Locked shared = shared_.lock();
    for (;;) {
        shared.wait(paceChanged_, [&] { return shared->stopping || shared->wakes.due.has_value(); });
        if (shared->stopping)
            return; // a drain's wake-up is never put off
        const Clock::time_point due = *shared->wakes.due;
        if (shared.waitUntil(paceChanged_, due, [&] { return shared->stopping; }))
            return;
        shared->wakes.due.reset();
        if (!shared->wakes.windowWaiting || !shared->lineAwaited())
            continue;
        shared->wakes.windowWaiting = false;
        shared->wakes.lastWoken = Clock::now();
        shared.unlock();
        host_.wake();
        shared.lock();
    }
}

} // namespace

std::size_t workerCount(std::size_t requested, Load load) {
    if (requested > 0)
        return requested;
    // File operations mostly wait on the kernel and the disk, so more than
    // the cores keep both busy. Copies compete for the disk's bandwidth, so
    // about two per core; past eight they mostly wait for each other on the
    // target folder's lock, as each makes its names there. Reading the
    // copies back takes no such lock. A delete mostly waits for the disk to
    // take back the file's blocks (a discard per file where the file system
    // is mounted so) or for the journal, and the disk takes many at once.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    if (load == Load::Data)
        return std::clamp<std::size_t>(2 * cores, 4, 8);
    if (load == Load::Reads)
        return std::clamp<std::size_t>(2 * cores, 4, 16);
    return std::clamp<std::size_t>(16 * cores, 8, 64);
}

std::optional<std::size_t> freeDescriptors() {
#ifdef _WIN32
    return std::nullopt;
#else
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    const auto soft = static_cast<std::size_t>(
        std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<std::size_t>::max()));
    // A new descriptor takes the lowest free number, and fails when none is
    // free below the limit: those open above it take nothing from the run.
    std::size_t open = 0;
#ifdef __linux__
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(listing);
        while (const dirent* e = ::readdir(listing)) {
            char* end = nullptr;
            const unsigned long fd = std::strtoul(e->d_name, &end, 10);
            if (end != e->d_name && *end == '\0' && fd < soft && static_cast<int>(fd) != own)
                ++open;
        }
        ::closedir(listing);
        return soft > open + kDescriptorReserve ? soft - open - kDescriptorReserve : 0;
    }
#endif
    // Elsewhere, or without /proc: the numbers asked one by one, as far as a
    // program of ours ever has open.
    constexpr std::size_t kProbed = 1024;
    for (std::size_t fd = 0; fd < std::min(soft, kProbed); ++fd)
        if (::fcntl(static_cast<int>(fd), F_GETFD) != -1)
            ++open;
    return soft > open + kDescriptorReserve ? soft - open - kDescriptorReserve : 0;
#endif
}

Reach reachWithin(const EntryWork& work, std::size_t workers,
                  std::optional<std::size_t> descriptors) {
    const Reach asked{std::max<std::size_t>(workers, 1), std::max<std::size_t>(work.mostAhead, 1)};
    const std::size_t operating = work.descriptorsOperating;
    const std::size_t waiting = work.descriptorsWaiting;
    if (!descriptors || (operating == 0 && waiting == 0))
        return asked;
    // At most `workers` operations and `mostAhead` waiting last steps at once.
    // Each worker gets at least one place within the distance, or it would idle.
    const std::size_t fitting = *descriptors / (operating + waiting);
    if (fitting == 0)
        return {1, 1};
    Reach reach;
    reach.workers = std::min(asked.workers, fitting);
    reach.mostAhead = waiting == 0 ? asked.mostAhead
                                   : std::min(asked.mostAhead,
                                              (*descriptors - reach.workers * operating) / waiting);
    return reach;
}

void runEntries(Host& host, std::size_t count, const EntryWork& work, std::size_t workers) {
    const bool holdsDescriptors = work.descriptorsOperating > 0 || work.descriptorsWaiting > 0;
    runEntries(host, count, work,
               reachWithin(work, workers, holdsDescriptors ? freeDescriptors() : std::nullopt));
}

void runEntries(Host& host, std::size_t count, const EntryWork& work, Reach reach) {
    if (count == 0)
        return;
    Pipeline pipeline(host, count, work, reach);
    pipeline.run();
}

void runOnWorker(Host& host, const std::function<void()>& job) {
    Guarded<bool> done(false);
    std::exception_ptr failure; // the worker's until it is done
    std::thread worker([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        *done.lock() = true;
        host.wake();
    });
    // Joined on every way out, also when the window's event handling throws.
    struct Joiner {
        std::thread& thread;
        ~Joiner() { thread.join(); }
    } joiner{worker};
    while (!*done.lock())
        host.waitForEvents();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace fennotra::runs
