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

    // Drops what waits and joins the thread. Once; later add()s do nothing.
    void stop();

private:
    struct Piece {
        int file; // our own descriptor, closed by whoever takes the piece
        off_t offset;
        off_t length;
    };

    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<Piece> waiting_;
    std::thread thread_; // last: starts once the rest is ready
};

} // namespace fennotra::fs
