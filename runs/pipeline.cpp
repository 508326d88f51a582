// The run engine. One mutex guards the whole schedule; the file operations
// themselves run outside it. The window's thread reads entries, hands over
// results and otherwise waits in the host's event handling; the workers wake
// it when the line it waits for is done.
//
// No job waits for another entry while it holds its worker: an operation
// that must come in list order leaves a last step in its slot, and that step
// becomes a job of its own once its entry is the first unfinished one (the
// frontier). Jobs are taken lowest index first, so the frontier's last step
// goes ahead of any later copy.
#include "runs/pipeline.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <thread>
#include <unordered_map>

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
// on: each wake-up costs it a turn of event handling and a repaint, which for
// 10,000 small copies woken line by line was a tenth of the run.
constexpr auto kGather = std::chrono::milliseconds(8);
// Rule 6 remembers when each key last saw a change, by buckets of the key's
// hash: a shared bucket only sends an entry to look again.
constexpr std::size_t kKeyBuckets = 4096;

struct Slot {
    std::u16string entry; // fixed once the slot exists; workers read it unlocked
    Ordering ordering;
    std::u16string result;
    std::unique_ptr<LastStep> last;      // rule 4's step, until it runs
    std::vector<std::size_t> dependents; // later entries waiting for this one
    std::size_t waitingFor = 0;          // earlier entries this one must follow
    std::uint64_t lookedAt = 0;          // changes_ when its look began (rule 6)
    bool ordered = false;
    bool held = false;    // waits in held_ for an earlier entry that runs alone
    bool retried = false; // runs again alone, short of descriptors before (rule 7)
    bool queued = false;
    bool done = false;
};

// A look (the entry's ordering) is not a Job: looks are taken in list order
// from the entries read, several at once (lookNext()).
enum class JobKind { Operate, Last };

struct Job {
    std::size_t index = 0;
    JobKind kind = JobKind::Operate;
    // Lowest index first, so the shown line is never kept waiting by work
    // further down the list.
    bool operator>(const Job& other) const {
        return index != other.index ? index > other.index : kind > other.kind;
    }
};

class Pipeline {
public:
    Pipeline(Host& host, std::size_t count, const EntryWork& work, Reach reach)
        : host_(host), count_(count), work_(work), reach_(reach) {}
    ~Pipeline() { stopWorkers(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void run();

private:
    Slot& slot(std::size_t index) { return slots_[index - base_]; }

    // Window's thread.
    void startWorkers(std::size_t workers);
    bool readAhead(Clock::time_point deadline);
    bool handOver(Clock::time_point deadline);
    void waitForProgress(bool moreToDo);
    void abandon();
    void drain();
    void showFinished();
    void stopWorkers();

    // Worker threads, and the one that wakes the window when lines gathered.
    void work();
    void pace();
    bool look(const std::vector<std::pair<std::size_t, Slot*>>& looks,
              std::unique_lock<std::mutex>& lock);
    bool perform(const Job& job, Slot& target, std::unique_ptr<LastStep> last,
                 std::unique_lock<std::mutex>& lock);
    template <typename Work, typename Record, typename Ended>
    bool workThenRecord(std::unique_lock<std::mutex>& lock, Work work, Record record, Ended ended);

    // Under the lock.
    void ordered(std::size_t index, Ordering ordering);
    void enlist(std::size_t index);
    bool unchangedSinceLook(const Slot& s) const;
    static std::size_t bucketOf(const std::string& key);
    void follow(std::size_t later, std::size_t earlier);
    void releaseIfReady(std::size_t index);
    void operated(std::size_t index, Outcome outcome);
    void runAgainAlone(std::size_t index);
    void dropWaitingAfter(std::size_t index);
    void finish(std::size_t index, std::u16string result, bool operated = true);
    bool roomFor();
    void retryAlone();
    bool lookNext() const;
    bool mayTake() const;
    bool wakeWanted();
    bool lineAwaited() const;
    void fail(std::exception_ptr failure);

    Host& host_;
    const std::size_t count_;
    const EntryWork& work_;
    const Reach reach_;

    std::mutex mutex_;
    std::condition_variable jobsChanged_;
    std::condition_variable idle_;
    std::condition_variable paceChanged_;
    std::deque<Slot> slots_;     // entries base_ .. read_-1
    std::size_t base_ = 0;       // the next line to hand over
    std::size_t read_ = 0;       // entries read so far
    std::size_t looksTaken_ = 0; // entries whose look a worker has taken
    std::size_t enlisted_ = 0;   // entries whose ordering joined the schedule
    std::size_t donePrefix_ = 0;
    std::priority_queue<Job, std::vector<Job>, std::greater<>> jobs_;
    std::unordered_map<std::string, std::size_t> lastHolder_; // key -> latest unfinished entry
    std::set<std::size_t> alone_;                             // unfinished entries that run alone
    std::vector<std::size_t> held_;          // later entries waiting for the first of them
    std::uint64_t pendingSpace_ = 0;         // of the enlisted, unfinished entries
    std::optional<std::uint64_t> askedFree_; // the target's free space when last asked
    std::uint64_t finishedSpace_ = 0;        // of the entries finished since then
    std::size_t running_ = 0;                // jobs on workers
    std::size_t operating_ = 0;              // operations among them: the writers
    std::uint64_t changes_ = 0;              // operations finished: rule 6's clock
    std::array<std::uint64_t, kKeyBuckets> keyChanged_{}; // changes_ at a key's latest finish
    std::uint64_t aloneChanged_ = 0; // changes_ at the latest finish of an entry alone
    bool stopping_ = false;
    bool windowWaiting_ = false;
    Clock::time_point windowWoken_{};          // for lines, last
    std::optional<Clock::time_point> wakeDue_; // a wake-up the pacer owes the window
    std::exception_ptr workerFailure_;
    std::vector<std::thread> threads_;
    std::thread pacer_;
};

void Pipeline::run() {
    try {
        startWorkers(reach_.workers);
        while (base_ < count_) {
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

void Pipeline::startWorkers(std::size_t workers) {
    const std::size_t threads =
        std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count_, 1));
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { work(); });
    pacer_ = std::thread([this] { pace(); });
}

// Reads entries into the schedule up to the read-ahead limit; false when the
// slice ran out first.
bool Pipeline::readAhead(Clock::time_point deadline) {
    const std::size_t limit = std::min(count_, base_ + kReadAhead);
    std::vector<std::u16string> batch;
    bool inTime = true;
    while (read_ + batch.size() < limit && (inTime = Clock::now() < deadline))
        batch.push_back(host_.entry(read_ + batch.size()));
    if (batch.empty())
        return inTime;
    {
        const std::lock_guard lock(mutex_);
        for (std::u16string& entry : batch)
            slots_.emplace_back().entry = std::move(entry);
        read_ += batch.size();
    }
    jobsChanged_.notify_all();
    return inTime;
}

// Steps the bar and replaces the line for every finished entry at the front,
// in list order; false when the slice ran out with more to hand over.
bool Pipeline::handOver(Clock::time_point deadline) {
    std::vector<std::u16string> lines;
    for (;;) {
        lines.clear();
        {
            const std::lock_guard lock(mutex_);
            if (workerFailure_)
                std::rethrow_exception(workerFailure_);
            for (std::size_t i = 0; i < slots_.size() && i < kLinesAtOnce && slots_[i].done; ++i)
                lines.push_back(slots_[i].result); // kept until shown, for the failure path
        }
        if (lines.empty())
            return true;
        std::size_t shown = 0;
        const auto forgetShown = [&] {
            const std::lock_guard lock(mutex_);
            slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(shown));
            base_ += shown;
        };
        try {
            for (; shown < lines.size() && Clock::now() < deadline; ++shown) {
                host_.setProgressPosition(host_.progressPosition() + 1);
                host_.replaceEntry(base_ + shown, std::move(lines[shown]));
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
    if (base_ >= count_)
        return;
    {
        const std::lock_guard lock(mutex_);
        moreToDo = moreToDo || workerFailure_ || (!slots_.empty() && slots_.front().done);
        windowWaiting_ = !moreToDo;
    }
    if (moreToDo)
        host_.wake(); // handle what is pending, then come straight back
    host_.waitForEvents();
}

// A failure: nothing new starts, what runs is finished, and what finished is
// shown as far as the host still lets us.
void Pipeline::abandon() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_ = {};
    }
    jobsChanged_.notify_all();
    drain();
    stopWorkers();
    showFinished();
}

// Waits for the operations in flight, handling the window's events while
// possible; if the host fails again, simply blocks until they end.
void Pipeline::drain() {
    try {
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (running_ == 0)
                    return;
                windowWaiting_ = true;
            }
            host_.waitForEvents();
        }
    } catch (...) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
    }
}

void Pipeline::showFinished() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].done)
            continue;
        try {
            host_.replaceEntry(base_ + i, std::move(slots_[i].result));
        } catch (...) {
            // Best effort: the failure that ended the run is the one to report.
        }
    }
}

void Pipeline::stopWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    jobsChanged_.notify_all();
    paceChanged_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    if (pacer_.joinable())
        pacer_.join();
}

// A worker that finishes a job takes the next one under the same lock, and
// wakes another only when more are left: each job costs one lock round and
// rarely a wake-up, which a run of a million missing files feels.
void Pipeline::work() {
    std::unique_lock lock(mutex_);
    std::vector<std::pair<std::size_t, Slot*>> looks;
    for (;;) {
        jobsChanged_.wait(lock, [this] { return stopping_ || mayTake(); });
        if (stopping_)
            return;
        // Slots stay put: they leave only once shown.
        looks.clear();
        Job job;
        Slot* target = nullptr;
        std::unique_ptr<LastStep> last;
        if (lookNext()) {
            do {
                Slot& looked = slot(looksTaken_);
                looked.lookedAt = changes_;
                looks.emplace_back(looksTaken_++, &looked);
            } while (looks.size() < kLooksAtOnce && lookNext());
            running_ += looks.size();
        } else {
            job = jobs_.top();
            jobs_.pop();
            ++running_;
            target = &slot(job.index);
            if (job.kind == JobKind::Operate)
                ++operating_;
            else
                last = std::move(target->last);
        }
        if (mayTake())
            jobsChanged_.notify_one();
        lock.unlock();
        const bool wake =
            looks.empty() ? perform(job, *target, std::move(last), lock) : look(looks, lock);
        if (wake || workerFailure_) {
            lock.unlock();
            host_.wake();
            lock.lock();
        }
        if (workerFailure_)
            return;
    }
}

// Runs `work` outside the lock and records its result in the schedule under
// it; `ended` takes the work off the running count either way, and a failure
// of either fails the run. Returns with the lock held, true when the window
// should be woken.
template <typename Work, typename Record, typename Ended>
bool Pipeline::workThenRecord(std::unique_lock<std::mutex>& lock, Work work, Record record,
                              Ended ended) {
    try {
        auto result = work();
        lock.lock();
        ended();
        try {
            record(std::move(result));
            return wakeWanted();
        } catch (...) {
            fail(std::current_exception());
        }
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        ended();
        fail(std::current_exception());
    }
    return true;
}

// Looks at entries outside the lock and adds them to the schedule under it.
bool Pipeline::look(const std::vector<std::pair<std::size_t, Slot*>>& looks,
                    std::unique_lock<std::mutex>& lock) {
    return workThenRecord(
        lock,
        [&] {
            std::vector<Ordering> orderings;
            orderings.reserve(looks.size());
            for (const auto& [_, looked] : looks)
                orderings.push_back(work_.order(looked->entry));
            return orderings;
        },
        [&](std::vector<Ordering> orderings) {
            for (std::size_t i = 0; i < looks.size(); ++i)
                ordered(looks[i].first, std::move(orderings[i]));
        },
        [&] {
            running_ -= looks.size();
            if (running_ == 0)
                idle_.notify_all();
        });
}

// The job's work outside the lock, its outcome in the schedule under it.
bool Pipeline::perform(const Job& job, Slot& target, std::unique_ptr<LastStep> last,
                       std::unique_lock<std::mutex>& lock) {
    return workThenRecord(
        lock,
        [&] {
            if (job.kind == JobKind::Operate)
                return work_.operate(target.entry);
            Outcome outcome(last->run());
            last.reset(); // what it holds goes now, on this worker
            return outcome;
        },
        [&](Outcome outcome) {
            if (job.kind == JobKind::Operate)
                operated(job.index, std::move(outcome));
            else
                finish(job.index, std::move(outcome.line));
        },
        [&] {
            --running_;
            if (job.kind == JobKind::Operate)
                --operating_;
            if (running_ == 0)
                idle_.notify_all();
        });
}

void Pipeline::fail(std::exception_ptr failure) {
    if (!workerFailure_)
        workerFailure_ = std::move(failure);
    stopping_ = true;
    jobs_ = {};
}

// Orderings join the schedule in list order, so that every entry is compared
// only with earlier ones, all of which are known by then.
void Pipeline::ordered(std::size_t index, Ordering ordering) {
    Slot& s = slot(index);
    s.ordering = std::move(ordering);
    s.ordered = true;
    while (enlisted_ < read_ && slot(enlisted_).ordered)
        enlist(enlisted_++);
}

void Pipeline::enlist(std::size_t index) {
    Slot& s = slot(index);
    if (s.ordering.result && unchangedSinceLook(s)) {
        s.queued = true;
        std::u16string line = std::move(*s.ordering.result);
        finish(index, std::move(line), false);
        return;
    }
    s.ordering.result.reset(); // its operation gives the line
    for (const std::string& key : s.ordering.keys) {
        const auto [holder, first] = lastHolder_.try_emplace(key, index);
        if (!first && holder->second != index) { // a key listed twice counts once
            follow(index, holder->second);
            holder->second = index;
        }
    }
    pendingSpace_ += s.ordering.space;
    if (s.ordering.alone)
        alone_.insert(index);
    releaseIfReady(index);
}

// Rule 6. Every earlier entry has joined the schedule, so an unfinished one
// that shares a key holds it in lastHolder_, and one that runs alone is in
// alone_.
bool Pipeline::unchangedSinceLook(const Slot& s) const {
    if (s.ordering.alone || !alone_.empty() || aloneChanged_ > s.lookedAt)
        return false;
    return std::none_of(
        s.ordering.keys.begin(), s.ordering.keys.end(), [&](const std::string& key) {
            return lastHolder_.contains(key) || keyChanged_[bucketOf(key)] > s.lookedAt;
        });
}

std::size_t Pipeline::bucketOf(const std::string& key) {
    return std::hash<std::string>()(key) % kKeyBuckets;
}

void Pipeline::follow(std::size_t later, std::size_t earlier) {
    Slot& first = slot(earlier);
    if (first.done)
        return;
    first.dependents.push_back(later);
    ++slot(later).waitingFor;
}

void Pipeline::releaseIfReady(std::size_t index) {
    Slot& s = slot(index);
    if (s.queued || !s.ordered || s.waitingFor > 0 || index >= enlisted_)
        return;
    if (!alone_.empty() && *alone_.begin() < index) {
        if (!s.held) {
            s.held = true;
            held_.push_back(index);
        }
        return;
    }
    if (!s.ordering.alone && s.ordering.space > 0 && !roomFor()) {
        s.ordering.alone = true;
        alone_.insert(index);
    }
    if (s.ordering.alone && (donePrefix_ < index || operating_ > 0))
        return;
    s.queued = true;
    if (s.retried)
        dropWaitingAfter(index);
    jobs_.push({index, JobKind::Operate});
}

// Rule 3, erring towards "no room": the unfinished entries' space counts in
// full although some of it is written already. The file system is asked only
// when the last answer, less the space of every entry finished since, falls
// short: an entry takes at most its space, and an unfinished one's counts in
// full already, so that estimate never exceeds what this run left free.
bool Pipeline::roomFor() {
    if (askedFree_ && *askedFree_ >= finishedSpace_ &&
        *askedFree_ - finishedSpace_ >= pendingSpace_)
        return true;
    askedFree_ = work_.freeSpace ? work_.freeSpace() : std::nullopt;
    finishedSpace_ = 0;
    return !askedFree_ || *askedFree_ >= pendingSpace_;
}

// Only the first entry that runs alone can be ready.
void Pipeline::retryAlone() {
    if (!alone_.empty())
        releaseIfReady(*alone_.begin());
}

// An operation ended: the entry is done, or its last step waits for its turn.
void Pipeline::operated(std::size_t index, Outcome outcome) {
    Slot& s = slot(index);
    if (outcome.shortOfDescriptors && !s.retried) {
        runAgainAlone(index);
        return;
    }
    if (outcome.last) {
        s.last = std::move(outcome.last);
        if (index == donePrefix_)
            jobs_.push({index, JobKind::Last});
        retryAlone(); // one writer less
        return;
    }
    finish(index, std::move(outcome.line));
}

// Rule 7: other operations or waiting copies may have held the descriptors
// it lacked. Alone, in its turn, it meets only what one worker would.
void Pipeline::runAgainAlone(std::size_t index) {
    Slot& s = slot(index);
    s.retried = true;
    s.queued = false;
    if (!s.ordering.alone) {
        s.ordering.alone = true;
        alone_.insert(index);
    }
    releaseIfReady(index);
    retryAlone(); // one writer less, for an earlier entry alone
}

// The later copies waiting for their names hold descriptors that one worker
// would not hold yet: they are given up (their temporaries go) and made again
// after the entry. Under the lock, as the entry must not start before their
// descriptors are back; this happens only when descriptors ran short.
void Pipeline::dropWaitingAfter(std::size_t index) {
    const std::size_t end = std::min(read_, index + reach_.mostAhead);
    for (std::size_t later = index + 1; later < end; ++later) {
        Slot& s = slot(later);
        if (!s.last)
            continue;
        s.last.reset();
        s.queued = false;
        releaseIfReady(later); // held until the entry is done
    }
}

void Pipeline::finish(std::size_t index, std::u16string result, bool operated) {
    Slot& s = slot(index);
    s.result = std::move(result);
    s.done = true;
    if (operated) { // what it did may change what later looks see (rule 6)
        ++changes_;
        for (const std::string& key : s.ordering.keys)
            keyChanged_[bucketOf(key)] = changes_;
        if (s.ordering.alone)
            aloneChanged_ = changes_;
    }
    for (const std::string& key : s.ordering.keys) {
        const auto holder = lastHolder_.find(key);
        if (holder != lastHolder_.end() && holder->second == index)
            lastHolder_.erase(holder);
    }
    pendingSpace_ -= s.ordering.space;
    finishedSpace_ += s.ordering.space; // failed or not: it may have taken it all
    for (const std::size_t later : s.dependents) {
        --slot(later).waitingFor;
        releaseIfReady(later);
    }
    const bool wasAlone = s.ordering.alone;
    s.dependents = {};
    s.ordering = {};
    const std::size_t prefix = donePrefix_;
    while (donePrefix_ < read_ && slot(donePrefix_).done)
        ++donePrefix_;
    if (wasAlone) {
        alone_.erase(index);
        std::vector<std::size_t> held = std::move(held_);
        held_.clear();
        std::sort(held.begin(), held.end());
        for (const std::size_t later : held) {
            slot(later).held = false;
            releaseIfReady(later);
        }
    }
    // The new frontier's last step, if it has one already (else operated()
    // queues it).
    if (donePrefix_ != prefix && donePrefix_ < read_ && slot(donePrefix_).last)
        jobs_.push({donePrefix_, JobKind::Last});
    retryAlone();
}

// The next job is a look when no queued job comes before it in the list.
bool Pipeline::lookNext() const {
    return looksTaken_ < read_ && (jobs_.empty() || looksTaken_ < jobs_.top().index);
}

// Rule 5, and rule 2 for an entry that turned to running alone after later
// ones were queued (for want of space or descriptors). The jobs behind an
// operation that may not start are later still.
bool Pipeline::mayTake() const {
    if (lookNext())
        return true;
    if (jobs_.empty())
        return false;
    const Job& next = jobs_.top();
    return next.kind != JobKind::Operate || (next.index < donePrefix_ + reach_.mostAhead &&
                                             (alone_.empty() || next.index <= *alone_.begin()));
}

// The window waits for exactly this: the next line, or during a drain the
// last job in flight.
bool Pipeline::lineAwaited() const {
    return stopping_ ? running_ == 0 : !slots_.empty() && slots_.front().done;
}

// The window is woken only when it waits for what is done now; for lines, no
// sooner than kGather after its last wake-up, so that it takes many at once.
bool Pipeline::wakeWanted() {
    if (!windowWaiting_ || !lineAwaited())
        return false;
    const Clock::time_point now = Clock::now();
    if (!stopping_ && now < windowWoken_ + kGather) {
        if (!wakeDue_) {
            wakeDue_ = windowWoken_ + kGather;
            paceChanged_.notify_one();
        }
        return false;
    }
    windowWaiting_ = false;
    windowWoken_ = now;
    return true;
}

// Owes the window the wake-ups that wakeWanted() put off.
void Pipeline::pace() {
    std::unique_lock lock(mutex_);
    for (;;) {
        paceChanged_.wait(lock, [this] { return stopping_ || wakeDue_; });
        if (stopping_)
            return; // a drain's wake-up is never put off
        const Clock::time_point due = *wakeDue_;
        if (paceChanged_.wait_until(lock, due, [this] { return stopping_; }))
            return;
        wakeDue_.reset();
        if (!windowWaiting_ || !lineAwaited())
            continue;
        windowWaiting_ = false;
        windowWoken_ = Clock::now();
        lock.unlock();
        host_.wake();
        lock.lock();
    }
}

} // namespace

std::size_t workerCount(std::size_t requested, Load load) {
    if (requested > 0)
        return requested;
    // File operations mostly wait on the kernel and the disk, so more than
    // the cores keep both busy. Copies compete for the disk's bandwidth, and
    // more than about two per core made small-file copies slower. A delete
    // mostly waits for the disk to take back the file's blocks (a discard
    // per file where the file system is mounted so) or for the journal, and
    // the disk takes many at once: 8, 16 and 32 deletes at once took 0.93,
    // 0.86 and 0.81 s for 10,000 files on two cores.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    if (load == Load::Data)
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
    std::mutex mutex;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        host.wake();
    });
    // Joined on every way out, also when the window's event handling throws.
    struct Joiner {
        std::thread& thread;
        ~Joiner() { thread.join(); }
    } joiner{worker};
    for (;;) {
        {
            const std::lock_guard lock(mutex);
            if (done)
                break;
        }
        host.waitForEvents();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace fennotra::runs
