// The per-entry work of the runs: one entry in, one result line out.
#include "fs/fs.h"
#include "runs/runs.h"

namespace fennotra::runs {

namespace {

std::u16string notFound(const std::u16string& entry) {
    return u"ERROR - file not found: " + entry;
}

} // namespace

std::u16string copyEntry(const std::u16string& entry, const std::u16string& targetFolder) {
    if (!fs::fileExists(entry))
        return notFound(entry);
    // Flat copy: the source's folders are dropped, so equal names collide and
    // the second one is refused rather than replacing the first.
    const std::u16string destination = targetFolder + fs::fileNamePart(entry);
    const fs::Result copied = fs::copyNoOverwrite(entry, destination);
    if (!copied)
        return u"ERROR - can not copy file: " + entry + u" to " + destination + u": " +
               fs::systemErrorText(copied.error);
    return u"OK - file: " + entry + u" copied to " + destination;
}

std::u16string deleteEntry(const std::u16string& entry) {
    // Tested right before each delete, so a path listed twice reads
    // "not found" the second time instead of a delete error.
    if (!fs::fileExists(entry))
        return notFound(entry);
    const fs::Result deleted = fs::deleteFile(entry);
    if (!deleted)
        return u"ERROR - can not delete file: " + entry + u": " +
               fs::systemErrorText(deleted.error);
    return u"OK - file: " + entry + u" deleted";
}

} // namespace fennotra::runs
