// The entry list beside its decoding table: replacing lines, and line starts
// past 4 GiB.
#include "listfile/for_tests.h"
#include "listfile/line_starts.h"
#include "listfile/listfile.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace fennotra::listfile {
namespace {

using Entries = std::vector<std::u16string>;
using namespace std::string_view_literals;

std::u16string text(std::size_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// A replaced line reads back as given, once or again, and leaves the lines
// around it as the file has them, whatever the file's encoding.
TEST(EntryList, replacedLinesStandBesideTheFileText) {
    const struct {
        const char* name;
        std::string_view bytes;
        std::u16string_view middle;
    } files[] = {
        {"UTF-8", "\xEF\xBB\xBF" "a\r\n\xC3\xB6\r\nc\n", u"\u00F6"},
        {"UTF-16 big-endian", "\xFE\xFF\0a\0\r\0\n\0\xF6\0\r\0c"sv, u"\u00F6"},
        {"no mark", "a\nb\rc", u"b"}, // the code page differs from system to system
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        EntryList list = decodeList(f.bytes);
        ASSERT_EQ(allEntries(list), (Entries{u"a", std::u16string(f.middle), u"c"}));
        list.replace(1, u"OK - file: \u00F6 deleted");
        list.replace(2, u"first");
        list.replace(2, u"");
        EXPECT_EQ(allEntries(list), (Entries{u"a", u"OK - file: \u00F6 deleted", u""}));
        EXPECT_THROW(list.at(3), std::out_of_range);
        EXPECT_THROW(list.replace(3, u"x"), std::out_of_range);
    }
}

// Replaced lines are kept in pages, one or two bytes a unit and without the
// file's line where they hold it; every form reads back as given, over several
// pages and after lines replaced again and again.
TEST(EntryList, replacedLinesReadBackOverManyPages) {
    constexpr std::size_t kLines = 2600; // three pages
    std::string file = "\xEF\xBB\xBF";
    std::vector<std::u16string> model;
    for (std::size_t i = 0; i < kLines; ++i) {
        const std::string name = "/m\xC3\xA4pp " + std::to_string(i) + "/bild.jpg";
        file += name + "\n";
        model.push_back(u"/m\u00E4pp " + text(i) + u"/bild.jpg");
    }
    EntryList list = decodeList(file);
    ASSERT_EQ(allEntries(list), model);

    const auto resultFor = [&](std::size_t i, int round) -> std::u16string {
        const std::u16string& entry = model[i];
        switch ((i + round) % 7) {
        case 0: return u"ERROR - file not found: " + entry;
        case 1: return u"OK - file: " + entry + u" copied to /t/" + entry;
        case 2: return u"\u20AC " + entry + u" \U0001F600"; // two bytes a unit
        case 3: return std::u16string(u"\xD800 lone ") + entry; // a surrogate as it stands
        case 4: return u"";
        case 5: return entry.substr(0, 3); // shorter than the entry: kept whole
        default: return entry + entry;
        }
    };
    for (std::size_t i = 0; i < kLines; i += 2)
        list.replace(i, model[i] = resultFor(i, 0));
    // Lines replaced again fill a page with former lines, which go.
    for (int round = 1; round < 40; ++round)
        for (std::size_t i = 1024; i < 1100; ++i)
            list.replace(i, model[i] = resultFor(i, round));
    EXPECT_EQ(allEntries(list), model);
}

TEST(EntryList, givenEntriesAreKeptAsTheyAre) {
    const Entries given{u"a.jpg", u"", u"b\r\n"};
    EntryList list(given);
    EXPECT_EQ(allEntries(list), given);
    list.replace(1, u"x");
    EXPECT_EQ(allEntries(list), (Entries{u"a.jpg", u"x", u"b\r\n"}));
    EXPECT_EQ(EntryList().size(), 0u);
}

TEST(LineStarts, holdsOffsetsPastFourGibibytes) {
    constexpr std::uint64_t kGi4 = std::uint64_t{1} << 32;
    const std::uint64_t offsets[] = {0,        5,        kGi4 - 1,     kGi4,
                                     kGi4 + 7, kGi4 + 7, 3 * kGi4 + 2, 3 * kGi4 + 9};
    LineStarts starts;
    for (const std::uint64_t offset : offsets)
        starts.push_back(offset);
    ASSERT_EQ(starts.size(), std::size(offsets));
    for (std::size_t i = 0; i < std::size(offsets); ++i)
        EXPECT_EQ(starts[i], offsets[i]) << i;
}

} // namespace
} // namespace fennotra::listfile
