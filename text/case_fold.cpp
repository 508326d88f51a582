/*
 * Turns a name into a key by walking its UTF-16 units, joining surrogate pairs into one character,
 * swapping each character for its partner in a sorted table and writing it back as UTF-16.
 * Characters below 128 take their partner from an array filled from the same table at compile
 * time, so both routes agree.
 */
#include "text/case_fold.h"

#include "text/utf16.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace fennotra::text {

namespace {

struct Mapping {
    char32_t from, to;
};

// Sorted by `from`; made at build time from the Unicode data files.
constexpr Mapping kCaseTable[] = {
#include "case_table.inc"
};

constexpr char32_t lookUp(char32_t c) {
    const auto* found = std::lower_bound(std::begin(kCaseTable), std::end(kCaseTable), c,
                                         [](const Mapping& m, char32_t v) { return m.from < v; });
    // A character the table does not list is its own partner.
    return found != std::end(kCaseTable) && found->from == c ? found->to : c;
}

// Names are mostly ASCII: their partners at hand, without the search.
constexpr auto kAsciiPartners = [] {
    std::array<char32_t, 128> partners{};
    for (char32_t c = 0; c < partners.size(); ++c)
        partners[c] = lookUp(c);
    return partners;
}();

char32_t leastPartner(char32_t c) {
    return c < kAsciiPartners.size() ? kAsciiPartners[c] : lookUp(c);
}

void append(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
        return;
    }
    out.push_back(highSurrogateOf(c));
    out.push_back(lowSurrogateOf(c));
}

} // namespace

std::u16string caseInsensitiveKey(std::u16string_view name) {
    std::u16string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        if (isHighSurrogate(c) && i + 1 < name.size() && isLowSurrogate(name[i + 1]))
            c = fromSurrogates(c, name[++i]);
        append(key, leastPartner(c));
    }
    return key;
}

} // namespace fennotra::text
