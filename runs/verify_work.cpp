// A copy run's read back: the copies' proofs kept as their names are taken,
// their lines held until checked, and the pass that checks them.
#include "runs/verify_work.h"

#include <utility>

namespace fennotra::runs {

namespace {

class RecordedPublish final : public LastStep {
public:
    RecordedPublish(std::unique_ptr<LastStep> publish, CopyProof proof,
                    std::optional<CopyProof>& kept)
        : publish_(std::move(publish)), proof_(std::move(proof)), kept_(kept) {}
    EntryResult run() override {
        EntryResult result = publish_->run();
        if (result.kind == EntryResult::Kind::Copied)
            kept_ = std::move(proof_);
        return result;
    }
    bool ready() override { return publish_->ready(); }

private:
    std::unique_ptr<LastStep> publish_;
    CopyProof proof_;
    std::optional<CopyProof>& kept_;
};

} // namespace

std::unique_ptr<LastStep>
CopyProofs::recording(std::size_t index, std::unique_ptr<LastStep> publish, CopyProof proof) {
    if (index >= proofs_.size())
        return publish; // a list longer than the run: nothing to check it by
    return std::make_unique<RecordedPublish>(std::move(publish), std::move(proof), proofs_[index]);
}

std::optional<CopyProof> CopyProofs::take(std::size_t index) {
    if (index >= proofs_.size())
        return std::nullopt;
    return std::exchange(proofs_[index], std::nullopt);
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

std::vector<MadeCopy> HeldCopies::toReadBack(CopyProofs& proofs) {
    std::vector<MadeCopy> copies;
    copies.reserve(held_.size());
    for (auto& [index, result] : held_) {
        if (std::optional<CopyProof> proof = proofs.take(index))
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

// The read back's run as the engine sees it: the copies are its entries, and
// each of their lines and bar steps lands on the copy's own row.
class ReadBackHost final : public Host {
public:
    ReadBackHost(Host& host, const std::vector<MadeCopy>& copies)
        : host_(host), copies_(copies), handed_(copies.size()) {}

    std::size_t entryCount() override { return copies_.size(); }
    std::u16string entry(std::size_t k) override { return copies_[k].result.destination; }
    void replaceEntry(std::size_t k, EntryResult result) override {
        handed_[k] = true; // a line the host refuses stays hidden
        differing_ += result.kind == EntryResult::Kind::CopyDiffers;
        host_.replaceEntry(copies_[k].index, std::move(result));
    }
    void setProgressMaximum(std::size_t) override {} // the list's range stays
    void setProgressPosition(std::size_t position) override {
        position_ = position;
        host_.setProgressPosition(position == 0 ? 0 : copies_[position - 1].index + 1);
    }
    std::size_t progressPosition() override { return position_; }
    void waitForEvents() override { host_.waitForEvents(); }
    void wake() override { host_.wake(); }

    std::size_t differing() const { return differing_; }
    // After a failure: the copies not checked keep the line they gave.
    void showUnchecked() noexcept {
        for (std::size_t k = 0; k < copies_.size(); ++k) {
            if (handed_[k])
                continue;
            try {
                host_.replaceEntry(copies_[k].index, copies_[k].result);
            } catch (...) {
            }
        }
    }

private:
    Host& host_;
    const std::vector<MadeCopy>& copies_;
    std::vector<bool> handed_;
    std::size_t position_ = 0;
    std::size_t differing_ = 0;
};

} // namespace

std::size_t verifyCopies(Host& host, const std::vector<MadeCopy>& copies, std::size_t workers,
                         const ReadCopy& read) {
    if (copies.empty())
        return 0;
    ReadBackHost readBack(host, copies);
    // Copies have distinct names, so every read may overlap any other.
    EntryWork work{
        [](const std::u16string&) { return Ordering{}; },
        [&](std::size_t k, const std::u16string&) { return Outcome(checkedCopy(copies[k], read)); },
        {}};
    work.descriptorsOperating = 1;
    readBack.setProgressPosition(0);
    try {
        runEntries(readBack, copies.size(), work, workers);
    } catch (...) {
        readBack.showUnchecked();
        throw;
    }
    host.setProgressPosition(host.entryCount());
    return readBack.differing();
}

} // namespace fennotra::runs
