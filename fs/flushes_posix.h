// The POSIX side of a copy run's flushes (WriteBack in fs.h): a copy takes
// its name only once a flush has put its data on the medium, so that after a
// power cut or a pulled card a picture's name never points at data that is
// not there. Not part of the interface.
#pragma once

#include "fs/fs.h"
#include "fs/posix_internal.h"
#include "fs/temporary_journal.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fennotra::fs {

class WriteBack::Flushes {
public:
    // Opens, right away, what the flushes report on: a write-back error is
    // told to a descriptor only when it came after the descriptor was opened,
    // and only once to each.
    explicit Flushes(std::u16string_view targetFolder);
    ~Flushes();
    Flushes(const Flushes&) = delete;
    Flushes& operator=(const Flushes&) = delete;

    // A copy begins to write its data; it ends with staged() or abandoned().
    void making();
    // The data of the copy in `file` is complete (written and closed once);
    // its turn in the order the flushes cover.
    std::uint64_t staged(int file, std::uint64_t bytes);
    void abandoned();

    // Before the copy numbered `turn` takes its name: 0 once a flush that
    // began after its data was complete has succeeded, else the error that
    // means its data may not be on the medium. Where none has covered it, one
    // is run here, once a batch is worth it (kBatchCopies or kBatchBytes not
    // yet covered) or no copy is being made. Called in list order, one at a
    // time.
    int settle(std::uint64_t turn, int file);

    // A published copy's journal record, kept (and locked) until a flush
    // covers its name, so that a cut before that leaves the next run what it
    // needs to tell an empty placeholder from a picture.
    void keepUntilFlushed(std::unique_ptr<journal::Record> record);

    // The run's final flush, which makes the names durable. 0 or the errno;
    // the folder gone counts as a failure.
    int finish();

    // On FUSE the card's block device keeps what the daemon wrote; dropped,
    // what the daemon reads next comes from the card.
    void dropDeviceCache() const;

private:
    // The copies a failed flush covered: turns after `from` up to `last`.
    struct Batch {
        std::uint64_t from = 0;
        std::uint64_t last = 0;
        int error = 0;
    };

    bool batchWorthIt() const;
    // Until a batch is worth a flush or no copy is being made nor begins.
    void waitForBatch(std::unique_lock<std::mutex>& lock);
    int flushNow(int file, bool last);
    int flushFileSystem(int file, bool last);

    std::string folder_;
    std::mutex mutex_; // guards everything below but `flushing_`
    Fd handle_;        // on the target's file system, open from the start
    Fd device_;        // FUSE: the mount's block device, where it may be opened
    Fd lastFile_;      // FUSE: the latest copy, whose fsync reaches the daemon
    bool fuse_ = false;
    std::uint64_t staged_ = 0;
    std::uint64_t stagedBytes_ = 0;
    std::uint64_t coveredBytes_ = 0;
    std::size_t making_ = 0;
    std::uint64_t begun_ = 0; // copies begun, so a pause between two can be told
    std::size_t mostMaking_ = 0;
    std::condition_variable batchReady_;
    std::uint64_t covered_ = 0; // the last turn the latest flush covered
    std::vector<Batch> failed_; // flushes that failed: few, or the card is failing
    std::vector<std::unique_ptr<journal::Record>> kept_;
    std::mutex flushing_; // one flush at a time; taken before mutex_
};

} // namespace fennotra::fs
