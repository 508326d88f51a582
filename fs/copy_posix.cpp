// The POSIX copy without overwrite (see posix_copy_strategy.h), as one
// sequence: the source, the target folder, the data into one temporary
// (stageCopy), then the name. Its pieces are in copy_parts_posix.h.
#include "fs/copy_parts_posix.h"
#include "fs/flushes_posix.h"
#include "fs/fs.h"
#include "fs/fs_internal.h"
#include "fs/write_back_posix.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fennotra::fs::posix {

namespace {

using namespace detail;

// A copy counted as being made until its data is complete or it fails, so
// that a flush waits to cover it with the others.
class Making {
public:
    explicit Making(WriteBack::Flushes* flushes) : flushes_(flushes) {
        if (flushes_)
            copy_ = flushes_->making();
    }
    ~Making() {
        if (flushes_)
            flushes_->abandoned();
    }
    Making(const Making&) = delete;
    Making& operator=(const Making&) = delete;
    std::uint64_t staged(int file, std::uint64_t bytes) {
        return std::exchange(flushes_, nullptr)->staged(file, bytes, copy_);
    }

private:
    WriteBack::Flushes* flushes_;
    FlushLedger::Ticket copy_;
};

// The data once into one temporary, ready for its name.
Step fillTemporary(int in, const struct stat& source, int folder, const std::string& folderPath,
                   const std::string& name, const CopyOptions& options, Temporary& temporary,
                   std::uint64_t& turn) {
    Making making(options.flushes);
    if (const Step s = createTemporary(folder, folderPath, name, options.publish, temporary);
        s.error)
        return s;
    const int file = temporary.file.get();
    const auto failed = [&](int e) {
        if (options.writeBack) // its pieces must not hold the space it took
            options.writeBack->forget(file);
        return Step::failed(e);
    };
    if (const int e = fill(in, file, source, options))
        return failed(e);
    if (const int e = closeAfterWriting(temporary.file))
        return failed(e);
    if (options.writeBack) {
        const auto size = static_cast<std::uint64_t>(source.st_size);
        if (size >= options.writeBackFromBytes)
            options.writeBack->add(temporary.file.get());
        else
            options.writeBack->copied(size);
    }
    if (options.flushes) // the descriptor kept after the close: `file` is gone
        turn = making.staged(temporary.file.get(), static_cast<std::uint64_t>(source.st_size));
    return Step::done();
}

// A complete temporary and the open folder it is published in.
class StagedPosixCopy final : public StagedCopy {
public:
    StagedPosixCopy(Fd folder, std::string name, Publish method, WriteBack::Flushes* flushes)
        : folder_(std::move(folder)), name_(std::move(name)), method_(method), flushes_(flushes),
          temporary_(std::make_unique<Temporary>()) {}

    int folder() const { return folder_.get(); }
    Temporary& temporary() { return *temporary_; }
    std::uint64_t& turn() { return turn_; }

    Result publish() override {
        if (!temporary_)
            return Result::failure(EINVAL);
        // Whatever the outcome, the temporary goes now rather than with the copy.
        const std::unique_ptr<Temporary> temporary = std::move(temporary_);
        // The name only once the data is on the medium: a cut after it may
        // then lose the name, never the picture behind it.
        if (flushes_)
            if (const int e = flushes_->settle(turn_))
                return Result::failure(e);
        const Step s = publishTemporary(*temporary, folder_.get(), name_, method_);
        if (s.error)
            return Result::failure(s.error);
        if (flushes_)
            flushes_->keepUntilFlushed(std::move(temporary->record));
        return Result::success();
    }

    bool ready() override { return !flushes_ || flushes_->covers(turn_); }

private:
    Fd folder_; // outlives the temporary, whose hidden name is removed through it
    std::string name_;
    Publish method_;
    WriteBack::Flushes* flushes_;
    std::uint64_t turn_ = 0;
    std::unique_ptr<Temporary> temporary_;
};

int notRegularError(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// Only regular files: a FIFO or device would block or never end. The check
// is made again on the open descriptor, which O_NONBLOCK keeps from hanging;
// `source` is read there, before any data. `missing` where the first look
// finds what fileExists() calls absent.
Step openSource(const std::string& path, Fd& in, struct stat& source, bool& missing) {
    if (::stat(path.c_str(), &source) != 0) {
        missing = true;
        return Step::failed(errno);
    }
    if (!S_ISREG(source.st_mode)) {
        missing = true;
        return Step::failed(notRegularError(source));
    }
    in = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in.valid())
        return Step::failed(errno);
    if (::fstat(in.get(), &source) != 0)
        return Step::failed(errno);
    if (!S_ISREG(source.st_mode))
        return Step::failed(notRegularError(source));
    return Step::done();
}

} // namespace

Staged stageCopy(std::u16string_view source, std::u16string_view destination,
                 const CopyOptions& options) {
    const auto from = nativePath(source);
    if (!from)
        return {Result::failure(ENOENT), nullptr, true};
    // The source first, so that a missing one is told whatever the destination.
    Fd in;
    struct stat st {};
    bool missing = false;
    if (const Step s = openSource(*from, in, st, missing); s.error)
        return {Result::failure(s.error), nullptr, missing};
    const auto to = nativePath(destination);
    if (!to)
        return {Result::failure(EINVAL), nullptr};

    if (to->empty())
        return {Result::failure(ENOENT), nullptr};
    const std::string folderPath = openableFolder(folderPart(*to));
    const std::string name = to->substr(nameStart(std::string_view(*to)));
    if (name.empty())
        return {Result::failure(EISDIR), nullptr};
    Fd folder(::open(folderPath.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return {Result::failure(errno), nullptr};

    // The common case of an existing destination is caught before any data
    // moves; one that appears later is refused when the name is taken.
    struct stat existing {};
    if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return {Result::failure(EEXIST), nullptr};
    if (errno != ENOENT)
        return {Result::failure(errno), nullptr};

    auto staged = std::make_unique<StagedPosixCopy>(std::move(folder), name, options.publish,
                                                    options.flushes);
    if (const Step s = fillTemporary(in.get(), st, staged->folder(), folderPath, name, options,
                                     staged->temporary(), staged->turn());
        s.error)
        return {Result::failure(s.error), nullptr};
    // Every way of publishing gives the name this very file.
    Staged done{Result::success(), nullptr};
    if (struct stat made {}; ::fstat(staged->temporary().file.get(), &made) == 0)
        done.identity = FileIdentity{static_cast<std::uint64_t>(made.st_dev),
                                     static_cast<std::uint64_t>(made.st_ino)};
    done.copy = std::move(staged);
    return done;
}

Result copyNoOverwrite(std::u16string_view source, std::u16string_view destination,
                       const CopyOptions& options) {
    return publishStaged(stageCopy(source, destination, options), options.beforePublish);
}

} // namespace fennotra::fs::posix
