// A copy run's second pass: once the final flush is done, every copy the run
// made is read back from the medium and told from its source by the digest
// made as it was copied, so that the source is read once. Internal to the
// runs.
#pragma once

#include "fs/fs.h"
#include "runs/host.h"
#include "runs/pipeline.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fennotra::runs {

// What a copy is checked against: its source's digest, and the file it made,
// so that only that file is ever removed.
struct CopyProof {
    fs::Digest digest;
    std::optional<fs::FileIdentity> identity;
    std::u16string madeAt; // the copy as it was made (Staged::madeAt)
};

// A copy to read back: its entry's place in the list, its line and its proof.
struct MadeCopy {
    std::size_t index = 0;
    EntryResult result;
    CopyProof proof;
};

// The proofs of the copies that took their names, by their entries' places
// in the list. Each place is written once, by its copy's last step on a
// worker, and read once the copy pass's workers have ended.
class CopyProofs {
public:
    explicit CopyProofs(std::size_t count) : proofs_(count) {}
    // `publish`, and once it gave its copy the name, that copy's proof kept
    // for `index`.
    std::unique_ptr<LastStep> recording(std::size_t index, std::unique_ptr<LastStep> publish,
                                        CopyProof proof);
    std::optional<CopyProof> take(std::size_t index);

private:
    std::vector<std::optional<CopyProof>> proofs_;
};

// Stands between the copy pass and its host: a copy's line waits for its
// read back; every failure's line and every other call go straight through.
class HeldCopies final : public Host {
public:
    explicit HeldCopies(Host& host) : host_(host) {}

    std::size_t entryCount() override { return host_.entryCount(); }
    std::u16string entry(std::size_t index) override { return host_.entry(index); }
    void replaceEntry(std::size_t index, EntryResult result) override;
    void setProgressMaximum(std::size_t maximum) override { host_.setProgressMaximum(maximum); }
    void setProgressPosition(std::size_t position) override {
        host_.setProgressPosition(position);
    }
    std::size_t progressPosition() override { return host_.progressPosition(); }
    void waitForEvents() override { host_.waitForEvents(); }
    void wake() override { host_.wake(); }

    // For a run that ends before its read back: the held lines go to the host
    // as they are, as far as it takes them.
    void release() noexcept;
    // The held copies with their proofs, in list order. A copy without one
    // gets its line now.
    std::vector<MadeCopy> toReadBack(CopyProofs& proofs);

private:
    Host& host_;
    std::vector<std::pair<std::size_t, EntryResult>> held_;
};

using ReadCopy = std::function<fs::ReadBack(const std::u16string& path)>;

// The line a copy's read back gives it: its own where the bytes are its
// source's; where they differ, CopyDiffers and the copy removed while the
// name is still the file it made, so that a rerun copies it anew; where it
// cannot be read back, the system's error, and the copy stays, as nothing
// shows it wrong.
EntryResult checkedCopy(const MadeCopy& copy, const ReadCopy& read);

// Reads `copies` (in list order) back as a run of their own on the engine,
// on up to `workers` threads, and gives each its line in list order, the
// progress bar running from 0 to the entry count once more. When the host
// throws (a stop asked for) or a check fails, no further copy is read, those
// under way end, the lines checked are shown and the rest as they were, and
// the exception travels on. Returns how many differed.
std::size_t verifyCopies(Host& host, const std::vector<MadeCopy>& copies, std::size_t workers,
                         const ReadCopy& read);

} // namespace fennotra::runs
