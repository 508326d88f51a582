// The per-entry work of the runs: one entry in, one result line out; and the
// rules that keep a run with several operations in flight equal to one that
// does one entry after the other.
#include "runs/entry_steps.h"

#include "fs/fs.h"
#include "text/utf8.h"

#include <filesystem>
#include <system_error>

namespace fennotra::runs {

namespace {

std::filesystem::path nativePath(const std::u16string& path) {
#ifdef _WIN32
    return std::filesystem::path(std::wstring(path.begin(), path.end()));
#else
    return std::filesystem::path(text::toUtf8KeepingBytes(path));
#endif
}

// Copies share the target's free space, and which of them finds it gone
// depends on their order. Where a file takes a good share of what is free,
// it runs alone, in list order.
bool takesMuchOfTheSpace(const std::u16string& entry, const std::u16string& targetFolder) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(nativePath(entry), error);
    if (error)
        return false;
    const std::filesystem::space_info space =
        std::filesystem::space(nativePath(targetFolder), error);
    return !error && size > space.available / 64;
}

std::u16string notFound(const std::u16string& entry) {
    return u"ERROR - file not found: " + entry;
}

// The lower-case partner of letters whose case a memory card or Windows
// ignores: Latin, Greek and Cyrillic, and the few that fold onto ASCII.
char16_t folded(char16_t c) {
    const auto pairs = [c](char16_t first, char16_t last, bool upperEven) -> char16_t {
        return c >= first && c <= last && ((c % 2 == 0) == upperEven) ? c + 1 : 0;
    };
    if (c >= u'A' && c <= u'Z')
        return c + 32;
    if (c < 0x80)
        return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) ||
        (c >= 0x410 && c <= 0x42F) || (c >= 0xFF21 && c <= 0xFF3A))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    switch (c) {
    case 0x130: case 0x131: return u'i';
    case 0x17F: return u's';
    case 0x212A: return u'k';
    case 0x212B: return 0xE5;
    case 0x178: return 0xFF;
    case 0xB5: return 0x3BC;
    case 0x3C2: return 0x3C3;
    case 0x1E9E: return 0xDF;
    case 0x386: return 0x3AC;
    case 0x38C: return 0x3CC;
    default: break;
    }
    if (c >= 0x388 && c <= 0x38A)
        return c + 37;
    if (c == 0x38E || c == 0x38F)
        return c + 63;
    for (const char16_t partner :
         {pairs(0x100, 0x137, true), pairs(0x139, 0x148, false), pairs(0x14A, 0x177, true),
          pairs(0x179, 0x17E, false), pairs(0x460, 0x481, true), pairs(0x48A, 0x4BF, true)}) {
        if (partner)
            return partner;
    }
    return c;
}

std::string keyOf(char tag, const void* bytes, std::size_t size) {
    std::string key(1, tag);
    key.append(static_cast<const char*>(bytes), size);
    return key;
}

std::string keyOf(const fs::FileIdentity& identity) {
    const std::uint64_t parts[] = {identity.volume, identity.file};
    return keyOf('f', parts, sizeof parts);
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
               fs::errorText(copied.error);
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

std::u16string comparableName(std::u16string_view name) {
    // Windows drops trailing dots and spaces from a name.
    const std::size_t end = name.find_last_not_of(u". ");
    std::u16string result(name.substr(0, end == std::u16string_view::npos ? 0 : end + 1));
    for (char16_t& c : result)
        c = folded(c);
    return result;
}

// A copy makes only files named like its destination in the target folder
// and never removes or replaces one. So an entry meets another copy's file
// only under its own name (same key), or through a link whose target is
// missing now and may be made by a copy before or after it, for a link may
// lead anywhere, the target folder included. Such a link waits for all
// before it and holds back all after it. Short names such as BILD~1.JPG,
// which FAT and Windows give long names, may alias a name made earlier or
// later, so they are handled the same way.
Ordering copyOrdering(const std::u16string& entry, const std::u16string& targetFolder) {
    Ordering ordering;
    const std::u16string name = comparableName(fs::fileNamePart(entry));
    ordering.keys.push_back(keyOf('n', name.data(), name.size() * sizeof(char16_t)));
    const bool mayBeShortName = name.find(u'~') != std::u16string::npos;
    const fs::PathIdentity identity = fs::identify(entry);
    const bool leadsNowhereYet = identity.name && !identity.target;
    ordering.afterAllEarlier = ordering.beforeAllLater =
        mayBeShortName || leadsNowhereYet || takesMuchOfTheSpace(entry, targetFolder);
    return ordering;
}

// An entry depends on an earlier delete only when that delete removes a name
// its path runs through: the same name (the link itself, or a hard link to
// the same file), or a link or file on the way to its target. Either way the
// two share the identity of the name or of the target. A delete run only
// removes names, so a name found gone stays gone and the identities seen
// before any later entry starts are the ones that count.
//
// Windows: finding a file's identity opens it, and a file deleted while
// another thread holds it open lingers as "delete pending" until that handle
// closes, where the next delete of the same file would find it. So on Windows
// the deletes keep their order one after the other (still off the window's
// thread) and no entry is looked at ahead.
Ordering deleteOrdering(const std::u16string& entry) {
    Ordering ordering;
#ifdef _WIN32
    (void)entry;
    ordering.keys.push_back("one at a time");
    return ordering;
#endif
    const fs::PathIdentity identity = fs::identify(entry);
    if (identity.name)
        ordering.keys.push_back(keyOf(*identity.name));
    if (identity.target && identity.target != identity.name)
        ordering.keys.push_back(keyOf(*identity.target));
    return ordering;
}

} // namespace fennotra::runs
