// The entry list beside its decoding table: replacing lines, and line starts
// past 4 GiB.
#include "listfile/line_starts.h"
#include "listfile/listfile.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <stdexcept>

namespace fennotra::listfile {
namespace {

using Entries = std::vector<std::u16string>;
using namespace std::string_view_literals;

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
