// A copy run's read back: the copies' proofs gathered as their names are
// taken, their lines held until checked, and the pass that checks them.
#include "runs/verify_work.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace fennotra::runs {

namespace {

using Clock = std::chrono::steady_clock;

// The window is woken for checked lines at most this often while copies are
// still being read: small copies are read back by the thousand a second.
constexpr auto kGather = std::chrono::milliseconds(8);
// Longest stretch of lines handed over between two turns of event handling,
// and the most taken from the threads at once.
constexpr auto kSlice = std::chrono::milliseconds(10);
constexpr std::size_t kLinesAtOnce = 256;

class RecordedPublish final : public LastStep {
public:
    RecordedPublish(std::unique_ptr<LastStep> publish, CopyProof proof, CopyLedger& ledger)
        : publish_(std::move(publish)), proof_(std::move(proof)), ledger_(ledger) {}
    EntryResult run() override {
        EntryResult result = publish_->run();
        if (result.kind == EntryResult::Kind::Copied)
            ledger_.record(result.destination, std::move(proof_));
        return result;
    }
    bool ready() override { return publish_->ready(); }

private:
    std::unique_ptr<LastStep> publish_;
    CopyProof proof_;
    CopyLedger& ledger_;
};

} // namespace

std::unique_ptr<LastStep> CopyLedger::recording(std::unique_ptr<LastStep> publish,
                                                CopyProof proof) {
    return std::make_unique<RecordedPublish>(std::move(publish), std::move(proof), *this);
}

void CopyLedger::record(const std::u16string& destination, CopyProof proof) {
    (*proofs_.lock())[destination].push_back(std::move(proof));
}

std::optional<CopyProof> CopyLedger::take(const std::u16string& destination) {
    auto proofs = proofs_.lock();
    const auto found = proofs->find(destination);
    if (found == proofs->end() || found->second.empty())
        return std::nullopt;
    CopyProof proof = std::move(found->second.front());
    found->second.pop_front();
    return proof;
}

void HeldCopies::replaceEntry(std::size_t index, EntryResult result) {
    if (result.kind == EntryResult::Kind::Copied)
        held_.emplace_back(index, std::move(result));
    else
        host_.replaceEntry(index, std::move(result));
}

// Each line as far as the host takes it; the run's own failure is what
// travels.
void HeldCopies::release() noexcept {
    for (auto& [index, result] : held_) {
        try {
            host_.replaceEntry(index, std::move(result));
        } catch (...) {
        }
    }
    held_.clear();
}

std::vector<MadeCopy> HeldCopies::toReadBack(CopyLedger& ledger) {
    std::vector<MadeCopy> copies;
    copies.reserve(held_.size());
    for (auto& [index, result] : held_) {
        if (std::optional<CopyProof> proof = ledger.take(result.destination))
            copies.push_back({index, std::move(result), std::move(*proof)});
        else
            host_.replaceEntry(index, std::move(result));
    }
    held_.clear();
    return copies;
}

EntryResult checkedCopy(const MadeCopy& copy, const ReadCopy& read) {
    const EntryResult& made = copy.result;
    const std::u16string& path = copy.proof.madeAt.empty() ? made.destination : copy.proof.madeAt;
    const fs::ReadBack back = read(path);
    if (!back.result)
        return EntryResult::copyUnreadable(made.entry, made.destination, back.result.error);
    if (back.digest == copy.proof.digest)
        return made;
    if (copy.proof.identity)
        fs::removeCopy(path, *copy.proof.identity);
    return EntryResult::copyDiffers(made.entry, made.destination);
}

namespace {

// What the pass's threads and the host's thread share.
struct Pass {
    explicit Pass(std::size_t count) : checked(count) {}
    std::vector<std::optional<EntryResult>> checked;
    std::size_t next = 0;     // the next copy to read back
    std::size_t awaited = 0;  // the line the host's thread waits for, while it waits
    std::size_t reading = 0;  // copies being read now
    bool hostWaiting = false;
    bool stopping = false;
    std::exception_ptr failure;
    Clock::time_point lastWoken{};
};

} // namespace

void verifyCopies(Host& host, const std::vector<MadeCopy>& copies, std::size_t workers,
                  const ReadCopy& read) {
    if (copies.empty())
        return;
    host.setProgressPosition(0);
    Guarded<Pass> pass(copies.size());

    const auto work = [&] {
        for (;;) {
            std::size_t k = 0;
            {
                auto shared = pass.lock();
                if (shared->stopping || shared->next == copies.size())
                    return;
                k = shared->next++;
                ++shared->reading;
            }
            std::optional<EntryResult> checked;
            std::exception_ptr failure;
            try {
                checked = checkedCopy(copies[k], read);
            } catch (...) {
                failure = std::current_exception();
            }
            bool wake = false;
            {
                auto shared = pass.lock();
                --shared->reading;
                if (failure) {
                    shared->stopping = true;
                    if (!shared->failure)
                        shared->failure = failure;
                } else {
                    shared->checked[k] = std::move(checked);
                }
                // The last reader always wakes it; the others only once the
                // gathering time is over, as a later one will look again.
                const Clock::time_point now = Clock::now();
                wake = shared->hostWaiting &&
                       (shared->failure || (shared->checked[shared->awaited] &&
                                            (shared->reading == 0 ||
                                             now - shared->lastWoken >= kGather)));
                if (wake) {
                    shared->hostWaiting = false;
                    shared->lastWoken = now;
                }
            }
            if (wake)
                host.wake();
        }
    };

    std::vector<std::thread> threads;
    // Joined on every way out, also when the host's event handling throws.
    const auto stopAndJoin = [&] {
        pass.lock()->stopping = true;
        for (std::thread& thread : threads)
            if (thread.joinable())
                thread.join();
    };
    std::size_t handed = 0;
    bool replacing = false; // the host is taking the line of copy `handed`
    try {
        const std::size_t count = std::clamp<std::size_t>(workers, 1, copies.size());
        for (std::size_t i = 0; i < count; ++i)
            threads.emplace_back(work);
        std::vector<EntryResult> ready;
        while (handed < copies.size()) {
            ready.clear();
            const Clock::time_point deadline = Clock::now() + kSlice;
            {
                auto shared = pass.lock();
                if (shared->failure)
                    std::rethrow_exception(shared->failure);
                for (std::size_t k = handed;
                     k < copies.size() && shared->checked[k] && ready.size() < kLinesAtOnce; ++k)
                    ready.push_back(*shared->checked[k]);
                if (ready.empty()) {
                    shared->hostWaiting = true;
                    shared->awaited = handed;
                }
            }
            bool inTime = true;
            for (std::size_t i = 0; i < ready.size() && (inTime = Clock::now() < deadline); ++i) {
                host.setProgressPosition(copies[handed].index + 1);
                replacing = true;
                host.replaceEntry(copies[handed].index, std::move(ready[i]));
                replacing = false;
                ++handed;
            }
            if (!inTime)
                host.wake(); // handle what is pending, then come straight back
            if (ready.empty() || !inTime)
                host.waitForEvents();
        }
    } catch (...) {
        stopAndJoin();
        // Lines checked show what was found, the rest what their copy gave,
        // each as far as the host takes it; a line it refused stays hidden.
        auto shared = pass.lock();
        for (std::size_t k = handed + (replacing ? 1 : 0); k < copies.size(); ++k) {
            try {
                const std::optional<EntryResult>& checked = shared->checked[k];
                host.replaceEntry(copies[k].index, checked ? *checked : copies[k].result);
            } catch (...) {
            }
        }
        throw;
    }
    stopAndJoin();
    host.setProgressPosition(host.entryCount());
}

} // namespace fennotra::runs
