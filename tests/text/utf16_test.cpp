/*
 * Pins the surrogate arithmetic and range tests at the first and last values of their ranges,
 * where an off-by-one would show.
 */
#include "text/utf16.h"

#include <gtest/gtest.h>

namespace fennotra::text {
namespace {

// For 0x1F600, taking off 0x10000 leaves 0xF600: its upper ten bits, 0x3D, give 0xD83D and its
// lower ten, 0x200, give 0xDE00.
TEST(Utf16, charactersBeyondTheBasicPlaneSplitIntoPairsAndBack) {
    const struct {
        char32_t character;
        char16_t high;
        char16_t low;
    } cases[] = {{0x10000, 0xD800, 0xDC00}, {0x1F600, 0xD83D, 0xDE00}, {0x10FFFF, 0xDBFF, 0xDFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.character));
        EXPECT_EQ(highSurrogateOf(c.character), c.high);
        EXPECT_EQ(lowSurrogateOf(c.character), c.low);
        EXPECT_EQ(fromSurrogates(c.high, c.low), c.character);
    }
}

TEST(Utf16, unitsAreToldByTheirRange) {
    const struct {
        char32_t unit;
        bool high;
        bool low;
    } cases[] = {{0xD7FF, false, false}, {0xD800, true, false}, {0xDBFF, true, false},
                 {0xDC00, false, true},  {0xDFFF, false, true}, {0xE000, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.unit));
        EXPECT_EQ(isHighSurrogate(c.unit), c.high);
        EXPECT_EQ(isLowSurrogate(c.unit), c.low);
        // The high and low ranges meet at 0xDBFF/0xDC00 without overlap, so a surrogate is exactly
        // one or the other.
        EXPECT_EQ(isSurrogate(c.unit), c.high || c.low);
    }
}

} // namespace
} // namespace fennotra::text
