// A delete run's work on each entry: one entry in, one result out; and the
// rules that keep deletes with several operations in flight equal to deletes
// done one after the other.
#include "runs/delete_work.h"

#include "fs/fs.h"
#include "runs/entry_keys.h"

namespace fennotra::runs {

EntryResult deleteEntry(const std::u16string& entry) {
    // Tested as it is deleted, so a path listed twice reads "not found" the
    // second time instead of a delete error. Gone meanwhile, as one spelling
    // is after another's delete on a card that FUSE mounts, where the kernel
    // may still hold it as present, is the same as gone before.
    const fs::Result deleted = fs::deleteExistingFile(entry);
    if (!deleted && fs::meansNotFound(deleted.error))
        return EntryResult::notFound(entry);
    if (!deleted)
        return EntryResult::notDeleted(entry, deleted.error);
    return EntryResult::deleted(entry);
}

// An entry depends on an earlier delete only when that delete removes a name
// its path runs through: the same name (the link itself, or a hard link to
// the same file), or a link or file on the way to its target. Either way the
// two share the identity of the name or of the target, except where a file
// system gives each spelling of one name its own identity (exFAT through
// FUSE): so the name's case-insensitive key counts too. A delete run only
// removes names, so a name found gone stays gone and the identities seen
// before any later entry starts are the ones that count.
//
// Windows: finding a file's identity opens it, and a file deleted while
// another thread holds it open lingers as "delete pending" until that handle
// closes, where the next delete of the same file would find it. So on Windows
// the deletes keep their order one after the other (still off the window's
// thread) and no entry is looked at ahead.
namespace {
#ifdef _WIN32
constexpr bool kDeletesOneAtATime = true;
#else
constexpr bool kDeletesOneAtATime = false;
#endif
} // namespace

Ordering deleteOrdering(const std::u16string& entry) {
    Ordering ordering;
    if (kDeletesOneAtATime) {
        ordering.keys.push_back("one at a time");
        return ordering;
    }
    ordering.keys.push_back(nameKey(entry));
    const fs::PathIdentity identity = fs::identify(entry);
    if (identity.name)
        ordering.keys.push_back(identityKey(*identity.name));
    if (identity.target && identity.target != identity.name)
        ordering.keys.push_back(identityKey(*identity.target));
    // What deleteEntry() finds for it: a delete run makes no names.
    if (identity.absent)
        ordering.result = EntryResult::notFound(entry);
    return ordering;
}

EntryWork deleteWork() {
    return {deleteOrdering,
            [](std::size_t, const std::u16string& entry) { return Outcome(deleteEntry(entry)); },
            {}};
}

} // namespace fennotra::runs
