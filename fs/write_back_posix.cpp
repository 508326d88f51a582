// The background write-back of finished copies (WriteBack in fs.h).
//
// One thread issues the writes, so that only it waits where the device's
// queue is full or the file system allocates blocks, never a copying thread.
// When it falls behind, later pieces are left to the final flush rather than
// making a copying thread wait.
#include "fs/write_back_posix.h"

#include "fs/flushes_posix.h"
#include "fs/fs_internal.h"
#include "fs/posix_internal.h"

#include <cstddef>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fennotra::fs {

namespace {

// Enough to bridge a burst of large copies' pieces; each holds a descriptor.
constexpr std::size_t kMostWaiting = 128;
// Small copies are written out together once this much of them waits. A
// request per file kept the flusher's batching from merging the files' data
// and cost the copying threads as much as it saved; a sweep lets the kernel's
// flusher write many at once while later copies are made.
constexpr std::uint64_t kSweepBytes = std::uint64_t{16} << 20;

#ifdef __linux__
constexpr bool kCanStartWriting = true;

void startWriting(int file, off_t offset, off_t length) {
    ::sync_file_range(file, offset, length, SYNC_FILE_RANGE_WRITE);
}

Fd openForSweeps(std::u16string_view folder) {
    const auto native = nativePath(folder);
    if (!native)
        return Fd();
    return Fd(::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool startsAnything(std::u16string_view folder) {
    const auto native = nativePath(folder);
    return !native || !onFuse(*native);
}
#else
// Elsewhere only a flush that waits is to be had: the final one does it all.
constexpr bool kCanStartWriting = false;

void startWriting(int, off_t, off_t) {}

Fd openForSweeps(std::u16string_view) {
    return Fd();
}

bool startsAnything(std::u16string_view) {
    return false;
}
#endif

} // namespace

WriteBack::Queue::Queue(Fd folder) : folder_(std::move(folder)), thread_([this] { work(); }) {}

WriteBack::Queue::~Queue() {
    stop();
}

void WriteBack::Queue::add(int file, off_t offset, off_t length) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ || waiting_.size() >= kMostWaiting)
            return;
        const int own = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return;
        waiting_.push_back({own, file, offset, length});
    }
    wake_.notify_one();
}

void WriteBack::Queue::copied(std::uint64_t bytes) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ || !folder_.valid())
            return;
        wake = unswept_ < kSweepBytes && unswept_ + bytes >= kSweepBytes;
        unswept_ += bytes;
    }
    if (wake)
        wake_.notify_one();
}

void WriteBack::Queue::forget(int file) {
    std::unique_lock lock(mutex_);
    std::erase_if(waiting_, [&](const Piece& piece) {
        if (piece.origin != file)
            return false;
        ::close(piece.file);
        return true;
    });
    written_.wait(lock, [&] { return writing_ != file; });
}

int WriteBack::Queue::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
    const std::lock_guard lock(mutex_);
    for (const Piece& piece : waiting_)
        ::close(piece.file);
    waiting_.clear();
    folder_ = Fd();
    return sweepError_;
}

void WriteBack::Queue::work() {
#ifdef __linux__
    // Its long stretches in the kernel must not keep the window's thread
    // from its turn: it only takes a core nobody else wants.
    const sched_param lowest{};
    ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &lowest);
#endif
    for (;;) {
        Piece piece{};
        {
            std::unique_lock lock(mutex_);
            wake_.wait(
                lock, [this] { return stopping_ || !waiting_.empty() || unswept_ >= kSweepBytes; });
            if (stopping_)
                return;
            if (waiting_.empty()) {
                sweep(lock);
                continue;
            }
            piece = waiting_.front();
            waiting_.pop_front();
            writing_ = piece.origin;
        }
        startWriting(piece.file, piece.offset, piece.length);
        ::close(piece.file);
        {
            const std::lock_guard lock(mutex_);
            writing_ = -1;
        }
        written_.notify_all();
    }
}

// Called with the lock held; returns with it held.
void WriteBack::Queue::sweep(std::unique_lock<std::mutex>& lock) {
    unswept_ = 0;
    lock.unlock();
    const int e = flushFileSystemOf(folder_.get());
    lock.lock();
    if (e != 0 && sweepError_ == 0)
        sweepError_ = e;
}

namespace {

std::unique_ptr<WriteBack::Queue> startQueue(std::u16string_view targetFolder) {
    if (!kCanStartWriting)
        return nullptr;
    try {
        return std::make_unique<WriteBack::Queue>(openForSweeps(targetFolder));
    } catch (const std::system_error&) {
        return nullptr; // no thread to be had: the final flush writes everything
    }
}

} // namespace

WriteBack::WriteBack() = default;

WriteBack::~WriteBack() = default;

void WriteBack::start(std::u16string_view targetFolder) {
    if (!flushes_)
        flushes_ = std::make_unique<Flushes>(targetFolder, [this] { tellCovered(); });
    if (!queue_ && startsAnything(targetFolder))
        queue_ = startQueue(targetFolder);
}

Result WriteBack::stop() {
    const int e = queue_ ? queue_->stop() : 0;
    return e == 0 ? Result::success() : Result::failure(static_cast<ErrorCode>(e));
}

Result WriteBack::finish() {
    // An error the early write-out heard of reached the flushes' own
    // descriptors too, which were open from the start, and was told to the
    // copies it belongs to; so only the flushes' answer counts.
    stop();
    const int e = flushes_ ? flushes_->finish() : ENOENT;
    return e == 0 ? Result::success() : Result::failure(static_cast<ErrorCode>(e));
}

} // namespace fennotra::fs
