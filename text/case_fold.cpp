#include "text/case_fold.h"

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
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

} // namespace

std::u16string caseInsensitiveKey(std::u16string_view name) {
    std::u16string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
        append(key, leastPartner(c));
    }
    return key;
}

} // namespace fennotra::text
