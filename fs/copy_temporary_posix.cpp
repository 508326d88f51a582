// The POSIX copy's temporary: an anonymous file, or a hidden one recorded in
// the journal (temporary_journal.h) before it is made, so that a later run
// can remove it after a kill; and the ways of publishing it under its name.
#include "fs/copy_parts_posix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fennotra::fs::posix::detail {

namespace {

// A hidden, unique name beside the destination: "." + a prefix of the name +
// kTemporaryMark + 8 random characters. Every attempt draws a new name.
std::string hiddenName(const std::string& name) {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x =
        counter.fetch_add(1) ^ (static_cast<std::uint64_t>(::getpid()) << 40) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64 finaliser, so that neighbouring inputs give unrelated names.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;

    // A short prefix of the name keeps the whole within every NAME_MAX; it is
    // cut before a UTF-8 continuation byte so the name stays readable.
    std::size_t keep = std::min<std::size_t>(name.size(), 32);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    std::string result = "." + name.substr(0, keep) + std::string(kTemporaryMark);
    constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 8; ++i, x /= 36)
        result.push_back(kDigits[x % 36]);
    return result;
}

// The hidden temporary is recorded in the journal before it is created and
// its identity right after, so that only the file made here can be taken for
// it after a kill, whoever else uses names of the same form.
Step createHidden(int folder, const std::string& folderPath, const std::string& name,
                  Temporary& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = hiddenName(name);
        auto record = journal::Record::begin(folderPath, hidden);
        Fd file(::openat(folder, hidden.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file.valid() && errno == EEXIST)
            continue; // the record goes with this attempt
        if (!file.valid())
            return Step::failed(errno);
        if (const int e = temporary.hidden.arm(folder, std::move(hidden), file.get()))
            return Step::failed(e);
        if (record)
            record->created(temporary.hidden.identity());
        temporary.record = std::move(record);
        temporary.file = std::move(file);
        return Step::done();
    }
    return Step::failed(EEXIST);
}

#if defined(__linux__) && defined(O_TMPFILE)
// Linking an anonymous file in by descriptor goes through /proc (AT_EMPTY_PATH
// would need a capability); whether /proc is there does not change while we run.
bool canLinkByDescriptor() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// An anonymous file has no name until linked in, so a crash leaves nothing.
Step openAnonymous(int folder, Temporary& temporary) {
    if (!canLinkByDescriptor())
        return Step::lacking(ENOENT);
    Fd file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.valid())
        return lacksTmpFile(errno) ? Step::lacking(errno) : Step::failed(errno);
    temporary.file = std::move(file);
    temporary.anonymous = true;
    return Step::done();
}

// linkat() refuses an existing name.
Step linkAnonymous(Temporary& temporary, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(temporary.file.get());
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return Step::failed(errno);
    return Step::done();
}
#else
Step openAnonymous(int, Temporary&) {
    return Step::lacking(EOPNOTSUPP);
}
Step linkAnonymous(Temporary&, int, const std::string&) {
    return Step::failed(EOPNOTSUPP);
}
#endif

bool allows(Publish wanted, Publish method) {
    return wanted == Publish::Automatic || wanted == method;
}

// ---- publishing a hidden temporary ----------------------------------------

// link() refuses an existing name; the hidden name goes with the temporary.
Step linkHidden(Temporary& temporary, int folder, const std::string& name) {
    const std::string& hidden = temporary.hidden.name();
    if (::linkat(folder, hidden.c_str(), folder, name.c_str(), 0) == 0)
        return Step::done();
    return lacksHardLinks(errno) ? Step::lacking(errno) : Step::failed(errno);
}

Step renameNoReplace(Temporary& temporary, int folder, const std::string& name) {
#ifdef __linux__
    const std::string& hidden = temporary.hidden.name();
    if (::renameat2(folder, hidden.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
        temporary.hidden.keep();
        return Step::done();
    }
    return lacksNoReplaceRename(errno) ? Step::lacking(errno) : Step::failed(errno);
#else
    (void)temporary, (void)folder, (void)name;
    return Step::lacking(ENOSYS);
#endif
}

// Last resort where nothing can publish without replacing (FAT and exFAT
// through FUSE have no O_TMPFILE, no link() and no RENAME_NOREPLACE): the name
// is taken with O_EXCL, which never replaces, and the complete temporary is
// renamed over that empty file of our own. A kill in between leaves the empty
// file under the final name; the journal names it (on the disk before it
// exists), so the next run's clean-up removes it and that file is copied anew.
Step reserveNameThenRename(Temporary& temporary, int folder, const std::string& name) {
    if (temporary.record)
        temporary.record->reserving(name);
    Fd reserved(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!reserved.valid())
        return Step::failed(errno);
    CreatedName placeholder;
    if (const int e = placeholder.arm(folder, name, reserved.get()))
        return Step::failed(e); // the empty name stays: it cannot be told from another file
    if (temporary.record)
        temporary.record->placeholder(name, placeholder.identity());
    if (const int e = reserved.close())
        return Step::failed(e);
    if (::renameat(folder, temporary.hidden.name().c_str(), folder, name.c_str()) != 0)
        return Step::failed(errno);
    temporary.hidden.keep();
    placeholder.keep();
    return Step::done();
}

using PublishStep = Step (*)(Temporary&, int folder, const std::string& name);

// The ways to give a hidden temporary the destination name, safest first.
constexpr std::pair<Publish, PublishStep> kHiddenPublishing[] = {
    {Publish::HiddenLink, linkHidden},
    {Publish::HiddenRename, renameNoReplace},
    {Publish::ExclusiveCreate, reserveNameThenRename},
};

Step publishHidden(Temporary& temporary, int folder, const std::string& name, Publish wanted) {
    Step last = Step::lacking(ENOTSUP);
    for (const auto& [method, publish] : kHiddenPublishing) {
        if (!allows(wanted, method))
            continue;
        last = publish(temporary, folder, name);
        if (!last.unsupported)
            return last;
    }
    return last;
}


} // namespace

Step createTemporary(int folder, const std::string& folderPath, const std::string& name,
                     Publish wanted, Temporary& temporary) {
    if (allows(wanted, Publish::AnonymousFile)) {
        const Step s = openAnonymous(folder, temporary);
        if (!s.unsupported || wanted == Publish::AnonymousFile)
            return s;
    }
    return createHidden(folder, folderPath, name, temporary);
}

int closeAfterWriting(Fd& file) {
    Fd kept(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!kept.valid())
        return errno;
    if (const int e = file.close())
        return e;
    file = std::move(kept);
    return 0;
}

void startWriteBack(int file) {
#ifdef __linux__
    ::sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
}

Step publishTemporary(Temporary& temporary, int folder, const std::string& name, Publish wanted) {
    if (temporary.anonymous)
        return linkAnonymous(temporary, folder, name);
    return publishHidden(temporary, folder, name, wanted);
}

} // namespace fennotra::fs::posix::detail

namespace fennotra::fs {

Result removeAbandonedTemporaries(std::u16string_view folder) {
    return journal::cleanUpAbandoned(folder);
}

} // namespace fennotra::fs
