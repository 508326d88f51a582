#include "ui/win32/layout.h"

#include <gtest/gtest.h>

namespace fennotra::win32 {
namespace {

TEST(Layout, theDesignAt96DotsPerInch) {
    const Layout l = layOut(847, 529, 96);
    EXPECT_EQ(l.panel2, (Box{0, 0, 847, 41}));
    EXPECT_EQ(l.bitBtn1, (Box{8, 8, 129, 25}));
    EXPECT_EQ(l.bitBtn2, (Box{504, 8, 155, 25}));
    EXPECT_EQ(l.bitBtn3, (Box{664, 8, 121, 25}));
    EXPECT_EQ(l.label1, (Box{0, 41, 847, 13}));
    EXPECT_EQ(l.listBox1, (Box{0, 54, 847, 442}));
    EXPECT_EQ(l.panel1, (Box{0, 496, 847, 33}));
    // Inside the panel's one-pixel bevel: the button at the right edge, the
    // bar in the rest with 3 pixels all round.
    EXPECT_EQ(l.button7, (Box{746, 497, 100, 31}));
    EXPECT_EQ(l.progressBar1, (Box{4, 500, 739, 25}));
}

TEST(Layout, scalesFromTheDesignRoundingHalfAwayFromZero) {
    EXPECT_EQ(clientWidth(144), 1271);
    EXPECT_EQ(clientHeight(144), 794);
    EXPECT_EQ(fontHeight(144), -17);
    EXPECT_EQ(fontHeight(120), -14);
    const Layout l = layOut(1271, 794, 144);
    EXPECT_EQ(l.bitBtn2, (Box{756, 12, 233, 38}));
    EXPECT_EQ(l.panel1, (Box{0, 794 - 50, 1271, 50}));
    EXPECT_EQ(l.button7.width, 150);
}

TEST(Layout, aWiderWindowWidensTheListAndKeepsTheTopButtons) {
    const Layout l = layOut(1200, 700, 96);
    EXPECT_EQ(l.bitBtn3, (Box{664, 8, 121, 25}));
    EXPECT_EQ(l.listBox1, (Box{0, 54, 1200, 613}));
    EXPECT_EQ(l.button7.left + l.button7.width, 1199);
    // Too small for its panels: nothing gets a negative size.
    const Layout tiny = layOut(50, 20, 96);
    EXPECT_GE(tiny.listBox1.height, 0);
    EXPECT_GE(tiny.progressBar1.width, 0);
}

} // namespace
} // namespace fennotra::win32
