// The case-insensitive key against Unicode's own data: every simple case
// folding (statuses C and S) must give both sides one key, wherever in
// Unicode they are, and characters that only look alike must not.
#include "text/case_fold.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace fennotra::testing {
namespace {

std::u16string utf16(char32_t c) {
    if (c < 0x10000)
        return std::u16string(1, static_cast<char16_t>(c));
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

TEST(CaseInsensitiveKey, oneKeyForEverySimpleCaseFoldingOfUnicode) {
    std::ifstream data(FENNOTRA_CASE_FOLDING);
    ASSERT_TRUE(data) << "cannot read " << FENNOTRA_CASE_FOLDING;
    std::size_t pairs = 0;
    for (std::string line; std::getline(data, line);) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string code, status, mapping;
        if (!std::getline(fields, code, ';') || !std::getline(fields, status, ';') ||
            !std::getline(fields, mapping, ';'))
            continue;
        if (status != " C" && status != " S")
            continue;
        const char32_t from = std::stoul(code, nullptr, 16);
        const char32_t to = std::stoul(mapping, nullptr, 16);
        const std::u16string name = u"x" + utf16(from) + u".jpg";
        const std::u16string partner = u"x" + utf16(to) + u".jpg";
        EXPECT_EQ(text::caseInsensitiveKey(name), text::caseInsensitiveKey(partner))
            << std::hex << "U+" << static_cast<unsigned long>(from) << " and U+"
            << static_cast<unsigned long>(to);
        ++pairs;
    }
    EXPECT_GT(pairs, 1000u) << "not the whole of CaseFolding.txt";
}

TEST(CaseInsensitiveKey, keepsApartWhatNoCaseMappingJoins) {
    const std::u16string apart[][2] = {
        {u"a", u"ä"},
        {u"e", u"é"},
        {u"Ø", u"O"},
        {u"ß", u"ss"}, // a full folding only: one character never becomes two
        {u"1", u"¹"},
        {u"\xD835\xDC00", u"A"}, // mathematical bold A
        {u"\xDC80", u"\xDC81"},  // bytes kept from a name that is not UTF-8
    };
    for (const auto& [a, b] : apart)
        EXPECT_NE(text::caseInsensitiveKey(a), text::caseInsensitiveKey(b));
    EXPECT_EQ(text::caseInsensitiveKey(u"\xDC80"), u"\xDC80");
}

} // namespace
} // namespace fennotra::testing
