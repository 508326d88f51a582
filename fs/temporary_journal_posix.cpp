// POSIX: the journal's records are files in the user's state folder, each
// flock'ed by its copy. The state folder is on the local disk, so the lock
// works even where the target's file system has none (FAT through FUSE).
#include "fs/posix_internal.h"
#include "fs/temporary_journal.h"
#include "text/utf8.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace fennotra::fs::journal {

namespace {

// File systems that make up inode numbers as files are looked up, so that one
// file may show another number later: FUSE (exfat-fuse, fusefat give a new one
// once the kernel forgot the file), and the kernel's own vfat and exfat (no
// numbers on the disk at all).
constexpr long kMadeUpInodes[] = {
    kFuseMagic,
    0x4d44,     // MSDOS_SUPER_MAGIC (vfat, msdos)
    0x2011BAB0, // EXFAT_SUPER_MAGIC
};

// $XDG_STATE_HOME/fennotra, else $HOME/.local/state/fennotra; relative
// settings count as unset, as the XDG rules say.
std::optional<std::string> stateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/fennotra";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/state/fennotra";
    return std::nullopt;
}

// Owned by the effective user and writable by no one else, as ssh wants its
// keys: anything else may hold records planted by another user (a root run
// keeping a user's HOME), and a record says which files to remove. Asked of
// the open descriptor, so that no rename in between can swap the file.
bool ownedAlone(int fd, mode_t type) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == type && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The state folder, made with its parents where missing (private to the
// user); nothing when it is not the user's alone, so that no record is
// written where none would be believed.
Fd openStateFolder(bool create) {
    const auto path = stateFolder();
    if (!path)
        return Fd();
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    Fd folder(::open(path->c_str(), kFlags));
    if (!folder.valid() && errno == ENOENT && create) {
        for (std::size_t slash = path->find('/', 1);; slash = path->find('/', slash + 1)) {
            const std::string part = path->substr(0, slash);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return Fd();
            if (slash == std::string::npos)
                break;
        }
        folder = Fd(::open(path->c_str(), kFlags));
    }
    if (folder.valid() && !ownedAlone(folder.get(), S_IFDIR))
        return Fd();
    return folder;
}

// Absolute and spelt alike, so that the copy's and the clean-up's spelling
// of one folder agree.
std::string normalFolder(const std::string& path) {
    return absoluteByName(std::string_view(path), [] { return currentFolder(); });
}

bool stillNames(int folder, const std::string& name, int fd) {
    struct stat named {};
    struct stat open {};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

class PosixRecord final : public Record {
public:
    PosixRecord(Fd states, std::string name, Fd file)
        : states_(std::move(states)), name_(std::move(name)), file_(std::move(file)) {}

    ~PosixRecord() override {
        // Removed while still locked, so no clean-up reads it half gone.
        if (!left())
            ::unlinkat(states_.get(), name_.c_str(), 0);
    }

    void created(const FileIdentity& identity) override {
        writeAll(file_.get(), createdLine(identity));
    }

    // The record's name too must be on the disk: its folder is flushed as well
    // (EINVAL: a file system that cannot flush a folder, the most it can do).
    bool reserving(const NativeString& name) override {
        if (writeAll(file_.get(), reservingLine(name)) != 0 || ::fdatasync(file_.get()) != 0)
            return false;
        return ::fsync(states_.get()) == 0 || errno == EINVAL;
    }

    void placeholder(const NativeString&, const FileIdentity& identity) override {
        writeAll(file_.get(), placeholderLine(identity));
    }

private:
    Fd states_;
    std::string name_;
    Fd file_;
};

// Opens a record to judge it: the lock taken means its copy is gone. Nothing
// while a copy holds it, once another clean-up has removed it, or when the
// user alone could not have written it.
Fd takeAbandoned(int states, const std::string& name) {
    Fd file(::openat(states, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid() || !ownedAlone(file.get(), S_IFREG) ||
        ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || !stillNames(states, name, file.get()))
        return Fd();
    return file;
}

class PosixTarget final : public TargetFolder {
public:
    explicit PosixTarget(int folder) : folder_(folder) {
        struct statfs fs {};
        if (::fstatfs(folder, &fs) == 0)
            for (const long magic : kMadeUpInodes)
                keeps_ = keeps_ && static_cast<long>(fs.f_type) != magic;
    }

    std::optional<Seen> look(const NativeString& name) override {
        struct stat st {};
        if (::fstatat(folder_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        return Seen{S_ISREG(st.st_mode),
                    static_cast<std::uint64_t>(st.st_size),
                    {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
    }

    bool remove(const NativeString& name) override {
        return ::unlinkat(folder_, name.c_str(), 0) == 0 || errno == ENOENT;
    }

    bool keepsIdentities() const override { return keeps_; }

private:
    int folder_;
    bool keeps_ = true;
};

bool sameFolder(const std::string& recorded, const std::string& normal, const struct stat& folder) {
    if (recorded == normal)
        return true;
    // Another spelling of the same folder (a link on the way): one moment's
    // identities compare even on FUSE.
    struct stat st {};
    return ::stat(recorded.c_str(), &st) == 0 && st.st_dev == folder.st_dev &&
           st.st_ino == folder.st_ino;
}

} // namespace

std::unique_ptr<Record> Record::begin(const NativeString& folder, const NativeString& name) {
    Fd states = openStateFolder(/*create=*/true);
    if (!states.valid())
        return nullptr;
    const std::string header = headerLines(normalFolder(folder), name);
    std::unique_ptr<Record> record;
    makeUnderDrawnName(EEXIST, newRecordName, [&](std::string recordName) {
        Fd file(::openat(states.get(), recordName.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file.valid())
            return errno;
        // A clean-up may take an empty record for a dead one in the instant
        // before the lock: it removes it, and another name is drawn.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
            !stillNames(states.get(), recordName, file.get()))
            return EEXIST;
        if (const int e = writeAll(file.get(), header)) {
            ::unlinkat(states.get(), recordName.c_str(), 0);
            return e;
        }
        record = std::make_unique<PosixRecord>(std::move(states), std::move(recordName),
                                               std::move(file));
        return 0;
    });
    return record;
}

std::u16string noJournalText() {
    const auto path = stateFolder();
    if (!path)
        return u"No journal could be written to undo an interrupted copy: neither XDG_STATE_HOME "
               u"nor HOME names a folder";
    return u"No journal could be written in " + text::fromUtf8(*path) +
           u" to undo an interrupted copy";
}

Result cleanUpAbandoned(std::u16string_view folder) {
    const auto native = nativePath(folder);
    if (!native || native->empty())
        return Result::failure(ENOENT);
    // A folder that may not be read still counts.
    Fd target(::open(native->c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC));
    if (!target.valid())
        return Result::failure(errno);
    struct stat targetStat {};
    if (::fstat(target.get(), &targetStat) != 0)
        return Result::failure(errno);
    const Fd states = openStateFolder(/*create=*/false);
    if (!states.valid())
        return Result::success(); // no journal, nothing recorded

    std::vector<std::string> names;
    {
        Fd listed(::openat(states.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(
            listed.valid() ? ::fdopendir(listed.get()) : nullptr, ::closedir);
        if (!listing)
            return Result::success();
        listed.release(); // the listing owns it now
        while (const dirent* entry = ::readdir(listing.get()))
            if (isRecordName(std::string_view(entry->d_name)))
                names.emplace_back(entry->d_name);
    }

    const std::string normal = normalFolder(*native);
    PosixTarget view(target.get());
    for (const auto& name : names) {
        const Fd record = takeAbandoned(states.get(), name);
        if (!record.valid())
            continue;
        Block<char> bytes;
        if (readAll(record.get(), std::nullopt, bytes) != 0)
            continue;
        const auto contents = parse({bytes.data(), bytes.size()});
        if (!contents) {
            if (namesNothingYet({bytes.data(), bytes.size()}))
                ::unlinkat(states.get(), name.c_str(), 0); // begun but never written
            continue;
        }
        if (!sameFolder(contents->folder, normal, targetStat))
            continue;
        if (cleanUp(*contents, view))
            ::unlinkat(states.get(), name.c_str(), 0);
    }
    return Result::success();
}

} // namespace fennotra::fs::journal
