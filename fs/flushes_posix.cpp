// A copy run's flushes (flushes_posix.h).
//
// Copies take their names in list order, each once a flush of the target's
// file system has covered its data. The flushes run on a thread of their own,
// each covering every copy complete by then, so the names follow in batches
// while later copies are being made. Every copy whose data a failed flush may
// have written fails (flush_ledger.h): a copy's own fdatasync may well
// succeed while the file system's record of where its data lies (written by
// the file system, not through the file) was lost, and on FUSE the daemon
// tells an error only once, to whoever asks first.
#include "fs/flushes_posix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

namespace fennotra::fs {

namespace {

// Half as many copies as a run lets be made ahead of the first without its
// name, so that copying goes on while a batch's flush runs.
constexpr std::uint64_t kBatchCopies = 512;
constexpr std::uint64_t kBatchBytes = std::uint64_t{256} << 20;
// The first batches are small, so the first names (and their lines) come
// soon; each may then grow to what is covered already, up to a full batch.
constexpr std::uint64_t kFirstBatchCopies = 16;
constexpr std::uint64_t kFirstBatchBytes = std::uint64_t{16} << 20;
// No copy being made means no more will come before names are taken (the
// list's end, or copies held back for descriptors) only when none begins for
// a while: a thread between two copies would otherwise flush a handful.
constexpr std::chrono::milliseconds kPause{5};

#ifdef __linux__

// /proc/self/mountinfo writes a space, tab, newline and backslash in octal.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// The block device a FUSE file system on `device` was mounted from (a card
// through exfat-fuse), opened so that its write-back errors reach us even
// when the daemon already told them to another program; none where there is
// no such device or this user may not open it.
Fd openMountDevice(dev_t device) {
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ':' + std::to_string(minor(device));
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        if (!(fields >> id >> parent >> numbers) || numbers != wanted)
            continue;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            return Fd();
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source;
        if (!(tail >> type >> source) || source.empty() || source[0] != '/')
            return Fd();
        Fd fd(::open(unescapeMountField(source).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISBLK(st.st_mode) ||
            st.st_rdev != device)
            return Fd();
        return fd;
    }
    return Fd();
}
#else
Fd openMountDevice(dev_t) {
    return Fd();
}
#endif

// The device's page cache and the card's own cache written out; its errors
// since the descriptor was opened. Each batch's so, the data goes on its way
// to the card while later copies are made, and the last flush has little left.
int writeOutDevice(int device) {
    return ::fsync(device) == 0 ? 0 : errno;
}

} // namespace

WriteBack::Flushes::Flushes(std::u16string_view targetFolder, std::function<void()> flushed)
    : flushed_(std::move(flushed)) {
    const auto native = nativePath(targetFolder);
    if (native && !native->empty()) {
        folder_ = *native;
        fuse_ = onFuse(folder_);
        handle_ = Fd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!handle_.valid() && errno == EACCES)
            handle_ = openInsideFolder(folder_); // may be written, not read: until a copy's own
        struct stat st {};
        if (fuse_ && ::stat(folder_.c_str(), &st) == 0)
            device_ = openMountDevice(st.st_dev);
    }
    thread_ = std::thread([this] { flushInTurn(); });
}

WriteBack::Flushes::~Flushes() {
    stopThread();
    for (auto& record : kept_) // no flush showed their names on the medium
        record->leave();
}

void WriteBack::Flushes::stopThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    flushDone_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

FlushLedger::Ticket WriteBack::Flushes::making() {
    FlushLedger::Ticket copy;
    {
        const std::lock_guard lock(mutex_);
        ++making_;
        ++begun_;
        copy = ledger_.begin();
    }
    changed_.notify_all();
    return copy;
}

std::uint64_t WriteBack::Flushes::staged(int file, std::uint64_t bytes,
                                         FlushLedger::Ticket copy) {
    std::uint64_t turn = 0;
    {
        const std::lock_guard lock(mutex_);
        if (!handle_.valid()) // opened before its data, so it hears of errors as early
            handle_ = Fd(::fcntl(file, F_DUPFD_CLOEXEC, 0));
        if (fuse_)
            lastFile_ = Fd(::fcntl(file, F_DUPFD_CLOEXEC, 0));
        --making_;
        stagedBytes_ += bytes;
        turn = ledger_.stage(copy);
    }
    changed_.notify_all();
    return turn;
}

void WriteBack::Flushes::abandoned() {
    {
        const std::lock_guard lock(mutex_);
        --making_;
    }
    changed_.notify_all();
}

int WriteBack::Flushes::flushFileSystem(int handle, int file, bool last) {
    if (!fuse_)
        return flushFileSystemOf(handle);
    // The daemon writes out what it holds (exfat-fuse its directory and
    // allocation tables, then the device): a card cut between two flushes
    // then holds a file system whose folders can still be read. The device's
    // own write-out tells us of its errors, which the daemon may have told to
    // another program first; where it is not ours to open, a sync of every
    // file system reaches what a daemon writes through an image file, as
    // some do nothing on fsync.
    if (device_.valid() && !last)
        return writeOutDevice(device_.get());
    int e = file >= 0 && ::fsync(file) != 0 ? errno : 0;
    if (device_.valid()) {
        if (const int d = writeOutDevice(device_.get()); d != 0 && e == 0)
            e = d;
    } else {
        ::sync();
    }
    return e;
}

// On the thread, or in finish() once it has stopped: one at a time.
int WriteBack::Flushes::flushNow(bool last) {
    FlushLedger::Flush flush;
    std::vector<std::unique_ptr<journal::Record>> covering;
    int handle = -1;
    Fd file; // the latest copy's, of our own: staged() may replace lastFile_ meanwhile
    {
        const std::lock_guard lock(mutex_);
        flush = ledger_.flushBegins();
        coveredBytes_ = stagedBytes_;
        covering = std::move(kept_);
        kept_.clear();
        handle = handle_.get();
        if (lastFile_.valid())
            file = Fd(::fcntl(lastFile_.get(), F_DUPFD_CLOEXEC, 0));
    }
    const int e = flushFileSystem(handle, file.get(), last);
    {
        const std::lock_guard lock(mutex_);
        ledger_.flushEnded(flush, e);
        if (e != 0) {
            for (auto& record : covering) // their names may not be on the medium yet
                kept_.push_back(std::move(record));
        }
    }
    flushDone_.notify_all();
    return e;
}

bool WriteBack::Flushes::batchWorthIt() const {
    const std::uint64_t covered = ledger_.covered();
    const std::uint64_t copies = std::clamp(covered, kFirstBatchCopies, kBatchCopies);
    const std::uint64_t bytes = std::clamp(coveredBytes_, kFirstBatchBytes, kBatchBytes);
    return ledger_.staged() - covered >= copies || stagedBytes_ - coveredBytes_ >= bytes;
}

bool WriteBack::Flushes::noMoreComing(std::unique_lock<std::mutex>& lock) {
    if (making_ != 0)
        return false;
    const std::uint64_t begun = begun_;
    return !changed_.wait_for(lock, kPause, [&] { return stopping_ || begun_ != begun; });
}

// Each flush costs a commit of the file system's journal (on the card the
// daemon's tables and the device's cache): few, each covering many copies,
// while the workers go on making the next ones.
void WriteBack::Flushes::flushInTurn() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] {
            return stopping_ ||
                   (ledger_.staged() > ledger_.covered() && (making_ == 0 || batchWorthIt()));
        });
        if (stopping_)
            return;
        if (!batchWorthIt() && !noMoreComing(lock))
            continue;
        if (stopping_)
            return;
        lock.unlock();
        flushNow(/*last=*/false);
        if (flushed_)
            flushed_();
        lock.lock();
    }
}

bool WriteBack::Flushes::covers(std::uint64_t turn) {
    const std::lock_guard lock(mutex_);
    return ledger_.covers(turn);
}

int WriteBack::Flushes::settle(std::uint64_t turn) {
    std::unique_lock lock(mutex_);
    flushDone_.wait(lock, [&] { return ledger_.covers(turn) || stopping_; });
    if (!ledger_.covers(turn))
        return ECANCELED; // the run is over: no flush will cover it now
    return ledger_.verdict(turn);
}

void WriteBack::Flushes::keepUntilFlushed(std::unique_ptr<journal::Record> record) {
    if (!record)
        return;
    const std::lock_guard lock(mutex_);
    kept_.push_back(std::move(record));
}

int WriteBack::Flushes::finish() {
    stopThread();
    if (folder_.empty())
        return ENOENT;
    // A batch's flush fails the copies it covered; so only this last one's
    // error is left to tell.
    int e = 0;
    if (handle_.valid() || fuse_)
        e = flushNow(/*last=*/true);
    struct stat st {};
    if (e == 0 && ::stat(folder_.c_str(), &st) != 0)
        e = errno;
    if (e == 0 && !S_ISDIR(st.st_mode))
        e = ENOTDIR;
    return e;
}

} // namespace fennotra::fs
