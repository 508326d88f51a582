// The schedule's rules. Each event updates what may start; the driver asks
// for it with takeTask().
#include "runs/schedule.h"

#include <algorithm>
#include <utility>

namespace fennotra::runs {

Schedule::Schedule(std::size_t mostAhead, FreeSpace freeSpace)
    : mostAhead_(std::max<std::size_t>(mostAhead, 1)), freeSpace_(std::move(freeSpace)) {}

void Schedule::add(std::size_t count) {
    entries_.resize(entries_.size() + count);
    added_ += count;
}

bool Schedule::isDone(std::size_t index) const {
    return index < forgotten_ || (index < added_ && entry(index).done);
}

// The next task is a look when no queued job comes before it in the list.
bool Schedule::lookNext() const {
    return looksTaken_ < added_ && (jobs_.empty() || looksTaken_ < jobs_.top().index);
}

// Rule 5, and rule 2 for an entry that turned to running alone after later
// ones were queued (for want of space or descriptors). The jobs behind an
// operation that may not start are later still.
bool Schedule::hasTask() const {
    if (stopped_)
        return false;
    if (lookNext())
        return true;
    if (jobs_.empty())
        return false;
    const Job& next = jobs_.top();
    return next.kind != JobKind::Operation ||
           (next.index < frontier_ + mostAhead_ && (alone_.empty() || next.index <= *alone_.begin()));
}

std::optional<Task> Schedule::takeTask(std::size_t looksAtOnce) {
    if (!hasTask())
        return std::nullopt;
    if (lookNext()) {
        Task look{Task::Kind::Look, looksTaken_, 0};
        do {
            entry(looksTaken_++).lookedAt = changes_;
            ++look.count;
        } while (look.count < looksAtOnce && lookNext());
        return look;
    }
    const Job job = jobs_.top();
    jobs_.pop();
    if (job.kind == JobKind::Operation) {
        ++operating_;
        return Task{Task::Kind::Operation, job.index};
    }
    entry(job.index).lastStepWaits = false;
    return Task{Task::Kind::LastStep, job.index};
}

void Schedule::completeLook(std::size_t index, Ordering ordering) {
    Entry& e = entry(index);
    e.ordering = std::move(ordering);
    e.ordered = true;
    while (enlisted_ < added_ && entry(enlisted_).ordered)
        enlist(enlisted_++);
}

// Every entry is compared only with earlier ones, all of which are known by
// then.
void Schedule::enlist(std::size_t index) {
    Entry& e = entry(index);
    if (e.ordering.result && unchangedSinceLook(e)) {
        e.queued = true;
        e.ordering.space = 0; // never counted: no operation takes it
        notices_.push_back({Notice::Kind::DoneAtLook, index, std::move(*e.ordering.result)});
        finish(index, /*operated=*/false);
        return;
    }
    e.ordering.result.reset(); // its operation gives the line
    for (const std::string& key : e.ordering.keys) {
        const auto [holder, first] = lastHolder_.try_emplace(key, index);
        if (!first && holder->second != index) { // a key listed twice counts once
            follow(index, holder->second);
            holder->second = index;
        }
    }
    pendingSpace_ += e.ordering.space;
    if (e.ordering.alone)
        alone_.insert(index);
    releaseIfReady(index);
}

// Rule 6. Every earlier entry has joined the schedule, so an unfinished one
// that shares a key holds it in lastHolder_, and one that runs alone is in
// alone_.
bool Schedule::unchangedSinceLook(const Entry& e) const {
    if (e.ordering.alone || !alone_.empty() || aloneChanged_ > e.lookedAt)
        return false;
    return std::none_of(e.ordering.keys.begin(), e.ordering.keys.end(), [&](const std::string& key) {
        return lastHolder_.contains(key) || keyChanged_[bucketOf(key)] > e.lookedAt;
    });
}

std::size_t Schedule::bucketOf(const std::string& key) {
    return std::hash<std::string>()(key) % kKeyBuckets;
}

void Schedule::follow(std::size_t later, std::size_t earlier) {
    Entry& first = entry(earlier);
    if (first.done)
        return;
    first.dependents.push_back(later);
    ++entry(later).waitingFor;
}

void Schedule::releaseIfReady(std::size_t index) {
    Entry& e = entry(index);
    if (e.queued || !e.ordered || e.waitingFor > 0 || index >= enlisted_)
        return;
    if (!alone_.empty() && *alone_.begin() < index) {
        if (!e.held) {
            e.held = true;
            held_.push_back(index);
        }
        return;
    }
    if (!e.ordering.alone && e.ordering.space > 0 && !checkRoom()) {
        e.ordering.alone = true;
        alone_.insert(index);
    }
    if (e.ordering.alone && (frontier_ < index || operating_ > 0))
        return;
    e.queued = true;
    if (e.retried)
        giveUpWaitingAfter(index);
    jobs_.push({index, JobKind::Operation});
}

// Rule 3, erring towards "no room": the unfinished entries' space counts in
// full although some of it is written already. The file system is asked only
// when the last answer, less the space of every entry finished since, falls
// short: an entry takes at most its space, and an unfinished one's counts in
// full already, so that estimate never exceeds what this run left free.
bool Schedule::checkRoom() {
    if (askedFree_ && *askedFree_ >= finishedSpace_ && *askedFree_ - finishedSpace_ >= pendingSpace_)
        return true;
    askedFree_ = freeSpace_ ? freeSpace_() : std::nullopt;
    finishedSpace_ = 0;
    return !askedFree_ || *askedFree_ >= pendingSpace_;
}

// Only the first entry that runs alone can be ready.
void Schedule::releaseFirstAlone() {
    if (!alone_.empty())
        releaseIfReady(*alone_.begin());
}

AfterOperation Schedule::completeOperation(std::size_t index, OperationEnd end) {
    --operating_;
    if (end.shortOfDescriptors && !entry(index).retried) {
        runAgainAlone(index);
        return AfterOperation::RunsAgain;
    }
    if (end.lastStep) {
        entry(index).lastStepWaits = true;
        entry(index).lastStepReady = end.lastStepReady;
        if (index == frontier_)
            queueFrontierStep();
        releaseFirstAlone(); // one writer less
        return AfterOperation::LastStepWaits;
    }
    finish(index, /*operated=*/true);
    return AfterOperation::Done;
}

void Schedule::completeLastStep(std::size_t index) {
    finish(index, /*operated=*/true);
}

void Schedule::lastStepReady(std::size_t index) {
    if (index < frontier_ || index >= added_)
        return;
    Entry& e = entry(index);
    if (!e.lastStepWaits || e.lastStepReady)
        return;
    e.lastStepReady = true;
    if (index == frontier_)
        queueFrontierStep();
}

// Rule 4: the first unfinished entry's last step, once it waits and is ready.
void Schedule::queueFrontierStep() {
    if (frontier_ < added_ && entry(frontier_).lastStepWaits && entry(frontier_).lastStepReady)
        jobs_.push({frontier_, JobKind::LastStep});
}

// Rule 7: other operations or waiting last steps may have held the
// descriptors it lacked. Alone, in its turn, it meets only what one worker
// would.
void Schedule::runAgainAlone(std::size_t index) {
    Entry& e = entry(index);
    e.retried = true;
    e.queued = false;
    if (!e.ordering.alone) {
        e.ordering.alone = true;
        alone_.insert(index);
    }
    releaseIfReady(index);
    releaseFirstAlone(); // one writer less, for an earlier entry alone
}

// The later last steps waiting for their turn hold descriptors that one
// worker would not hold yet: they are given up and their operations made
// again after the entry. The driver gives them up before the entry's
// operation can start.
void Schedule::giveUpWaitingAfter(std::size_t index) {
    const std::size_t end = std::min(added_, index + mostAhead_);
    for (std::size_t later = index + 1; later < end; ++later) {
        Entry& e = entry(later);
        if (!e.lastStepWaits)
            continue;
        e.lastStepWaits = false;
        e.queued = false;
        notices_.push_back({Notice::Kind::LastStepGivenUp, later, {}});
        releaseIfReady(later); // held until the entry is done
    }
}

void Schedule::finish(std::size_t index, bool operated) {
    Entry& e = entry(index);
    e.done = true;
    if (operated) // what it did may change what later looks see (rule 6)
        noteChange(e.ordering);
    for (const std::string& key : e.ordering.keys) {
        const auto holder = lastHolder_.find(key);
        if (holder != lastHolder_.end() && holder->second == index)
            lastHolder_.erase(holder);
    }
    pendingSpace_ -= e.ordering.space;
    finishedSpace_ += e.ordering.space; // failed or not: it may have taken it all
    for (const std::size_t later : e.dependents) {
        --entry(later).waitingFor;
        releaseIfReady(later);
    }
    const bool wasAlone = e.ordering.alone;
    e.dependents = {};
    e.ordering = {};
    const std::size_t frontier = frontier_;
    while (frontier_ < added_ && entry(frontier_).done)
        ++frontier_;
    if (wasAlone) {
        alone_.erase(index);
        releaseHeld();
    }
    // The new frontier's last step, if it has one already (else
    // completeOperation() or lastStepReady() queues it).
    if (frontier_ != frontier)
        queueFrontierStep();
    releaseFirstAlone();
    // Nothing refers to an entry before the frontier any more.
    for (; forgotten_ < frontier_; ++forgotten_)
        entries_.pop_front();
}

void Schedule::noteChange(const Ordering& ordering) {
    ++changes_;
    for (const std::string& key : ordering.keys)
        keyChanged_[bucketOf(key)] = changes_;
    if (ordering.alone)
        aloneChanged_ = changes_;
}

// In list order, up to the next entry alone, which holds the rest again.
void Schedule::releaseHeld() {
    std::vector<std::size_t> held = std::move(held_);
    held_.clear();
    std::sort(held.begin(), held.end());
    for (const std::size_t later : held) {
        entry(later).held = false;
        releaseIfReady(later);
    }
}

void Schedule::stop() {
    stopped_ = true;
    jobs_ = {};
}

} // namespace fennotra::runs
