// A result line that tells of a failure, and the red it stands out in.
#include "runs/result_line.h"
#include "ui/shared/error_line_colour.h"

#include <gtest/gtest.h>

namespace fennotra::ui {
namespace {

TEST(ErrorLine, isToldByItsPrefixAlone) {
    EXPECT_TRUE(runs::isErrorLine(u"ERROR - file not found: a.jpg"));
    EXPECT_FALSE(runs::isErrorLine(u"OK - file: ERROR - a.jpg copied to b"));
    EXPECT_FALSE(runs::isErrorLine(u"ERROR -"));
    EXPECT_FALSE(runs::isErrorLine(u"error - a.jpg"));
    EXPECT_FALSE(runs::isErrorLine(u"/bilder/ERROR - a.jpg"));
    EXPECT_TRUE(runs::isOkLine(u"OK - file: a.jpg deleted"));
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
