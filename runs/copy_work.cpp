// A copy run's work on each entry: one entry in, one result out; and the
// rules that keep copies with several operations in flight equal to copies
// made one after the other.
#include "runs/copy_work.h"

#include "fs/fs.h"
#include "runs/entry_keys.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace fennotra::runs {

namespace {

// What a copy of a source of `size` may take on the target: its blocks, and
// one more for what the file system keeps about it.
std::uint64_t spaceOf(std::uint64_t size, std::uint64_t block) {
    block = (std::max)(block, std::uint64_t{1});
    return (size + block - 1) / block * block + block;
}

EntryResult copyResult(const std::u16string& entry, const std::u16string& destination,
                       const fs::Result& copied) {
    if (!copied)
        return EntryResult::notCopied(entry, destination, copied.error);
    return EntryResult::copied(entry, destination);
}

// A copy's name, taken in its turn.
class PublishCopy final : public LastStep {
public:
    PublishCopy(std::u16string entry, std::u16string destination,
                std::unique_ptr<fs::StagedCopy> copy)
        : entry_(std::move(entry)), destination_(std::move(destination)), copy_(std::move(copy)) {}
    EntryResult run() override { return copyResult(entry_, destination_, copy_->publish()); }
    bool ready() override { return copy_->ready(); }

private:
    std::u16string entry_;
    std::u16string destination_;
    std::unique_ptr<fs::StagedCopy> copy_;
};

// Descriptors a copy holds while it is made: the source, the target folder,
// the temporary and the write-back's second one; a hidden temporary (where
// the file system has no anonymous ones, as on the card) also its journal
// record and the journal's folder, and a second temporary for a moment. While
// it waits for its name: the folder and the temporary, a hidden one's record
// and the journal's folder; and that record once more after its name, until
// the next flush covers the name.
constexpr std::size_t kCopyDescriptorsOperating = 6;
constexpr std::size_t kCopyDescriptorsWaiting = 6;
// How far copies may run ahead of the first unfinished one where descriptors
// allow. A copy takes its name only after a flush of the target covers its
// data, and each flush covers every copy finished by then: far ahead, few
// flushes (each a commit of the file system's journal) cover many copies,
// and copying goes on while one runs.
constexpr std::size_t kCopiesAhead = 1024;

bool meansTooManyOpen(fs::ErrorCode code) {
#ifdef _WIN32
    return code == 4; // ERROR_TOO_MANY_OPEN_FILES
#else
    return code == EMFILE || code == ENFILE;
#endif
}

Outcome copyEntry(std::size_t index, const std::u16string& entry,
                  const std::u16string& targetFolder, fs::WriteBack* writeBack,
                  CopyProofs* proofs) {
    // Flat copy: the source's folders are dropped, so equal names collide and
    // the second one is refused rather than replacing the first.
    std::u16string destination = targetFolder + fs::fileNamePart(entry);
    fs::Staged staged = fs::stageCopy(entry, destination, writeBack, proofs != nullptr);
    if (staged.sourceMissing)
        return EntryResult::notFound(entry);
    if (!staged.copy) {
        Outcome failed(copyResult(entry, destination, staged.result));
        failed.shortOfDescriptors = meansTooManyOpen(staged.result.error);
        return failed;
    }
    std::unique_ptr<LastStep> publish =
        std::make_unique<PublishCopy>(entry, std::move(destination), std::move(staged.copy));
    if (proofs && staged.sourceDigest)
        publish =
            proofs->recording(index, std::move(publish),
                              {*staged.sourceDigest, staged.identity, std::move(staged.madeAt)});
    return Outcome(std::move(publish));
}

} // namespace

// A copy makes only files named like its destination in the target folder
// and never removes or replaces one. So an entry meets another copy's file
// only under its own name (same key), or through a link whose target is
// missing now and may be made by a copy before or after it, for a link may
// lead anywhere, the target folder included. Such a link waits for all
// before it and holds back all after it (runs alone). Short names such as
// BILD~1.JPG, which FAT and Windows give long names, may alias a name made
// earlier or later, so they run alone too. And every copy takes its share of
// the target's free space.
namespace {

// The target's allocation unit, asked once per run on the first worker that
// needs it, not once per entry.
class TargetBlock {
public:
    explicit TargetBlock(std::u16string folder) : folder_(std::move(folder)) {}
    std::uint64_t get() {
        std::call_once(once_, [this] {
            const std::optional<fs::FreeSpace> space = fs::freeSpace(folder_);
            block_ = space ? space->block : 0;
        });
        return block_;
    }

private:
    std::u16string folder_;
    std::once_flag once_;
    std::uint64_t block_ = 0;
};

Ordering copyOrderingWith(const std::u16string& entry,
                          const std::function<std::uint64_t()>& targetBlock) {
    Ordering ordering;
    ordering.keys.push_back(nameKey(entry));
    const bool mayBeShortName = fs::fileNamePart(entry).find(u'~') != std::u16string::npos;
    const fs::PathIdentity identity = fs::identify(entry);
    const bool leadsNowhereYet = identity.name && !identity.target;
    ordering.alone = mayBeShortName || leadsNowhereYet;
    // What copyEntry() finds for it, unless a copy makes the file meanwhile.
    if (identity.absent)
        ordering.result = EntryResult::notFound(entry);
    // No file under the name: no data to make room for.
    if (identity.targetSize)
        ordering.space = spaceOf(*identity.targetSize, targetBlock());
    return ordering;
}

} // namespace

Ordering copyOrdering(const std::u16string& entry, const std::u16string& targetFolder) {
    return copyOrderingWith(entry, [&] {
        const std::optional<fs::FreeSpace> space = fs::freeSpace(targetFolder);
        return space ? space->block : 0;
    });
}

EntryWork copyWork(const std::u16string& targetFolder, fs::WriteBack* writeBack,
                   CopyProofs* proofs) {
    auto block = std::make_shared<TargetBlock>(targetFolder);
    EntryWork work{
        [block](const std::u16string& entry) {
            return copyOrderingWith(entry, [&] { return block->get(); });
        },
        [targetFolder, writeBack, proofs](std::size_t index, const std::u16string& entry) {
            return copyEntry(index, entry, targetFolder, writeBack, proofs);
        },
        [targetFolder]() -> std::optional<std::uint64_t> {
            const std::optional<fs::FreeSpace> space = fs::freeSpace(targetFolder);
            return space ? std::optional(space->available) : std::nullopt;
        }};
    if (writeBack)
        work.watchLastSteps = [writeBack](std::function<void()> covered) {
            writeBack->whenCovered(std::move(covered));
        };
    work.mostAhead = kCopiesAhead;
    work.descriptorsOperating = kCopyDescriptorsOperating;
    work.descriptorsWaiting = kCopyDescriptorsWaiting;
    return work;
}

} // namespace fennotra::runs
