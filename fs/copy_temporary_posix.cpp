// The POSIX copy's temporary: an anonymous file, or a hidden one recorded in
// the journal (temporary_journal.h) before it is made, so that a later run
// can remove it after a kill; and the ways of publishing it under its name.
#include "fs/copy_parts_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fennotra::fs::posix::detail {

namespace {

// The hidden temporary is recorded in the journal before it is created and
// its identity right after, so that only the file made here can be taken for
// it after a kill, whoever else uses names of the same form.
Step createHidden(int folder, const std::string& folderPath, const std::string& name,
                  Temporary& temporary) {
    const int e = makeUnderDrawnName(
        EEXIST, [&] { return hiddenTemporaryName(name); },
        [&](std::string hidden) {
            auto record = journal::Record::begin(folderPath, hidden); // goes with a taken name
            Fd file(::openat(folder, hidden.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!file.valid())
                return errno;
            if (const int e = temporary.hidden.arm(folder, std::move(hidden), file.get()))
                return e;
            if (record)
                record->created(temporary.hidden.identity());
            temporary.record = std::move(record);
            temporary.file = std::move(file);
            return 0;
        });
    return e == 0 ? Step::done() : Step::failed(e);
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

#ifdef __linux__
// 0, or the errno; RENAME_NOREPLACE refuses an existing name.
int renameWithoutReplacing(int folder, const std::string& from, const std::string& to) {
    return ::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}
#else
int renameWithoutReplacing(int, const std::string&, const std::string&) {
    return ENOSYS;
}
#endif

Step renameNoReplace(Temporary& temporary, int folder, const std::string& name) {
    if (const int e = renameWithoutReplacing(folder, temporary.hidden.name(), name))
        return lacksNoReplaceRename(e) ? Step::lacking(e) : Step::failed(e);
    temporary.hidden.keep();
    return Step::done();
}

// Last resort where nothing can publish without replacing (FAT and exFAT
// through FUSE have no O_TMPFILE, no link() and no RENAME_NOREPLACE): the name
// is taken with O_EXCL, which never replaces, and the complete temporary is
// renamed over that empty file of our own. A kill in between leaves the empty
// file under the final name; the journal names it (on the disk before it
// exists), so the next run's clean-up removes it and that file is copied anew.
// Without that record nothing could ever tell the empty file ours, and it would
// block the name for good: the copy fails instead.
Step reserveNameThenRename(Temporary& temporary, int folder, const std::string& name) {
    if (!temporary.record || !temporary.record->reserving(name))
        return Step::failed(static_cast<int>(noJournalError()));
    Fd reserved(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!reserved.valid())
        return Step::failed(errno);
    CreatedName placeholder;
    if (const int e = placeholder.arm(folder, name, reserved.get()))
        return Step::failed(e); // the empty name stays: it cannot be told from another file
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

Step publishTemporary(Temporary& temporary, int folder, const std::string& name, Publish wanted) {
    if (temporary.anonymous)
        return linkAnonymous(temporary, folder, name);
    return publishHidden(temporary, folder, name, wanted);
}

} // namespace fennotra::fs::posix::detail
