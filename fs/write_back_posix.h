// The POSIX side of WriteBack (fs.h): the queue of finished data that its
// thread writes out. Not part of the interface.
#pragma once

#include "fs/fs.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace fennotra::fs {

class WriteBack::Queue {
public:
    Queue();
    ~Queue(); // stop()
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // `length` bytes of `file` from `offset` (0: to its end) are complete.
    // Takes a descriptor of its own, so `file` may close at once; does not
    // wait: where too much waits already, the final flush writes this.
    void add(int file, off_t offset = 0, off_t length = 0);

    // The copy into `file` failed: its waiting pieces go now, and one being
    // written is waited for, so that the space its data took is free again
    // when the copy says so.
    void forget(int file);

    // Drops what waits and joins the thread. Once; later add()s do nothing.
    void stop();

private:
    struct Piece {
        int file; // our own descriptor, closed by whoever takes the piece
        int origin; // the copy's descriptor it was taken from
        off_t offset;
        off_t length;
    };

    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    int writing_ = -1; // the origin of the piece being written
    bool stopping_ = false;
    std::deque<Piece> waiting_;
    std::thread thread_; // last: starts once the rest is ready
};

} // namespace fennotra::fs
