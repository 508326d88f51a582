/*
 * Builds byte-string keys from a file's identity or its case-folded name; the leading tag keeps a
 * key of one kind from equalling one of the other.
 */
#include "runs/entry_keys.h"

#include "text/case_fold.h"

#include <cstdint>

namespace fennotra::runs {

namespace {

std::string keyOf(char tag, const void* bytes, std::size_t size) {
    std::string key(1, tag);
    key.append(static_cast<const char*>(bytes), size);
    return key;
}

} // namespace

std::string identityKey(const fs::FileIdentity& identity) {
    const std::uint64_t parts[] = {identity.volume, identity.file};
    return keyOf('f', parts, sizeof parts);
}

std::string nameKey(const std::u16string& entry) {
    const std::u16string name = comparableName(fs::fileNamePart(entry));
    return keyOf('n', name.data(), name.size() * sizeof(char16_t));
}

std::u16string comparableName(std::u16string_view name) {
    // Windows drops trailing dots and spaces from a name.
    const std::size_t end = name.find_last_not_of(u". ");
    // For "a.txt. " the last kept character is at index 4, so five remain; an empty name, or one
    // of dots and spaces alone, folds as empty.
    return text::caseInsensitiveKey(name.substr(0, end == std::u16string_view::npos ? 0 : end + 1));
}

} // namespace fennotra::runs
