// The POSIX side of a copy run's flushes (WriteBack in fs.h): a copy takes
// its name only once a flush has put its data on the medium, so that after a
// power cut or a pulled card a picture's name never points at data that is
// not there. Not part of the interface.
#pragma once

#include "fs/flush_ledger.h"
#include "fs/fs.h"
#include "fs/posix_internal.h"
#include "fs/temporary_journal.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fennotra::fs {

class WriteBack::Flushes {
public:
    // Opens, right away, what the flushes report on: a write-back error is
    // told to a descriptor only when it came after the descriptor was opened,
    // and only once to each. Starts the thread that runs the flushes, which
    // calls `flushed` after each.
    Flushes(std::u16string_view targetFolder, std::function<void()> flushed);
    ~Flushes(); // stops the thread
    Flushes(const Flushes&) = delete;
    Flushes& operator=(const Flushes&) = delete;

    // A copy begins to write its data; it ends with staged(), which takes
    // the ticket back, or abandoned().
    FlushLedger::Ticket making();
    // The data of the copy in `file` is complete (written and closed once);
    // its turn in the order the flushes cover.
    std::uint64_t staged(int file, std::uint64_t bytes, FlushLedger::Ticket copy);
    void abandoned();

    // Whether a flush that began after the data of the copy numbered `turn`
    // was complete has ended, so that settle() does not wait.
    bool covers(std::uint64_t turn);
    // Before the copy numbered `turn` takes its name: 0 once such a flush
    // has succeeded, else the error that means its data may not be on the
    // medium. Waits for it where none has ended yet: the thread runs one once
    // a batch is worth it (kBatchCopies or kBatchBytes not yet covered) or no
    // copy is being made.
    int settle(std::uint64_t turn);

    // A published copy's journal record, kept (and locked) until a flush
    // covers its name, so that a cut before that leaves the next run what it
    // needs to tell an empty placeholder from a picture.
    void keepUntilFlushed(std::unique_ptr<journal::Record> record);

    // Stops the thread, then the run's final flush, which makes the names
    // durable. 0 or the errno; the folder gone counts as a failure.
    int finish();

    // On FUSE the card's block device keeps what the daemon wrote; dropped,
    // what the daemon reads next comes from the card.
    void dropDeviceCache() const;

private:
    void flushInTurn(); // the thread
    bool batchWorthIt() const;
    // Whether the copies staged but not covered are all there will be for a
    // while: none is being made, nor begins within kPause.
    bool noMoreComing(std::unique_lock<std::mutex>& lock);
    void stopThread();
    int flushNow(bool last);
    int flushFileSystem(int handle, int file, bool last);

    std::string folder_;
    std::function<void()> flushed_;
    std::mutex mutex_; // guards everything below but the thread
    Fd handle_;        // on the target's file system, open from the start
    Fd device_;        // FUSE: the mount's block device, where it may be opened
    Fd lastFile_;      // FUSE: the latest copy, whose fsync reaches the daemon
    bool fuse_ = false;
    FlushLedger ledger_;
    std::uint64_t stagedBytes_ = 0;
    std::uint64_t coveredBytes_ = 0;
    std::size_t making_ = 0;
    std::uint64_t begun_ = 0; // copies begun, so a pause between two can be told
    std::condition_variable changed_; // a copy staged or begun, or the thread stops
    std::condition_variable flushDone_;
    std::vector<std::unique_ptr<journal::Record>> kept_;
    bool stopping_ = false;
    std::thread thread_; // last: starts once the rest is ready
};

} // namespace fennotra::fs
