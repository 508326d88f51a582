// The POSIX side of WriteBack (fs.h): the queue of finished data that its
// thread writes out. Not part of the interface.
#pragma once

#include "fs/fs.h"
#include "fs/posix_internal.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace fennotra::fs {

class WriteBack::Queue {
public:
    // `folder`: a descriptor on the target's file system for the sweeps, or
    // none (-1): then only the pieces handed to add() are written early.
    explicit Queue(Fd folder = Fd());
    ~Queue(); // stop()
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // `length` bytes of `file` from `offset` (0: to its end) are complete.
    // Takes a descriptor of its own, so `file` may close at once; does not
    // wait: where too much waits already, the final flush writes this.
    void add(int file, off_t offset = 0, off_t length = 0);

    // A copy of `bytes` too small to be worth a request of its own is
    // complete: such copies are written out together, by a sweep of the
    // whole file system once enough of them wait.
    void copied(std::uint64_t bytes);

    // The copy into `file` failed: its waiting pieces go now, and one being
    // written is waited for, so that the space its data took is free again
    // when the copy says so.
    void forget(int file);

    // Drops what waits, joins the thread and lets go of every descriptor.
    // Once; later add()s and copied()s do nothing.
    // 0, or the first write-back error a sweep was told of: the final flush
    // no longer hears of an error that a sweep heard of first.
    int stop();

private:
    struct Piece {
        int file; // our own descriptor, closed by whoever takes the piece
        int origin; // the copy's descriptor it was taken from
        off_t offset;
        off_t length;
    };

    void work();
    void sweep(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    int writing_ = -1; // the origin of the piece being written
    bool stopping_ = false;
    std::deque<Piece> waiting_;
    Fd folder_;
    std::uint64_t unswept_ = 0; // bytes of small copies since the last sweep began
    int sweepError_ = 0;
    std::thread thread_; // last: starts once the rest is ready
};

} // namespace fennotra::fs
