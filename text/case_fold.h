// Names as a file system that ignores case compares them.
#pragma once

#include <string>
#include <string_view>

namespace fennotra::text {

// Equal for any two names that a case-insensitive file system (FAT, exFAT,
// NTFS, ...) takes for one: each character is replaced by the least one it
// may be taken for under Unicode's simple case folding or the simple upper-
// and lower-case mappings an upcase table holds. It may make names equal that
// such a system keeps apart, never the other way. Lone surrogates stay.
std::u16string caseInsensitiveKey(std::u16string_view name);

} // namespace fennotra::text
