// Which rows tell of a failure, and the red they stand out in.
#include "ui/shared/entry_rows.h"
#include "ui/shared/error_line_colour.h"

#include <gtest/gtest.h>

namespace fennotra::ui {
namespace {

using runs::EntryResult;

// A run's result tells by its value; a row no run replaced is a line of a
// loaded list, which may be a saved report's.
TEST(ErrorLine, aRowFailsByItsResultOrAsItsLoadedLineTells) {
    EntryRows rows;
    rows.replaceAll(
        listfile::EntryList({u"ERROR - file not found: a.jpg", u"OK - file: b.jpg deleted",
                             u"ERROR -no.jpg", u"c.jpg", u"d.jpg"}));
    EXPECT_TRUE(rows.failed(0));
    EXPECT_FALSE(rows.failed(1));
    EXPECT_FALSE(rows.failed(2));
    EXPECT_FALSE(rows.failed(3));

    rows.replace(0, EntryResult::deleted(u"a.jpg"));
    rows.replace(3, EntryResult::notFound(u"c.jpg"));
    EXPECT_FALSE(rows.failed(0));
    EXPECT_TRUE(rows.failed(3));
    EXPECT_EQ(rows.at(3), u"ERROR - file not found: c.jpg");
    EXPECT_FALSE(rows.failed(4));
    EXPECT_THROW(rows.replace(5, EntryResult::deleted(u"e.jpg")), std::out_of_range);

    rows.replaceAll(listfile::EntryList({u"c.jpg"}));
    EXPECT_FALSE(rows.failed(0)) << "a new list forgets the results";
}

TEST(ErrorLine, aDarkRedOnLightBackgroundsAndALightRedOnDarkOnes) {
    const Rgb darkRed{0xB0, 0x00, 0x20};
    const Rgb lightRed{0xFF, 0x8A, 0x80};
    const struct {
        Rgb background;
        Rgb red;
    } cases[] = {
        {{255, 255, 255}, darkRed}, {{240, 240, 240}, darkRed}, {{255, 255, 0}, darkRed},
        {{0, 0, 0}, lightRed},      {{45, 45, 45}, lightRed},   {{0, 0, 255}, lightRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.background.red * 65536 + c.background.green * 256 + c.background.blue);
        EXPECT_EQ(errorLineColourOn(c.background), c.red);
    }
}

} // namespace
} // namespace fennotra::ui
