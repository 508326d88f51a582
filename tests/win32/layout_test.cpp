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

// The design's sizes are minimums: contents that fit keep them, wider
// contents widen their button by the padding on either side, and a button
// pushed right keeps the design's gap to the one before it (5, at 144 dpi 7).
TEST(Layout, buttonsGrowToTheirMeasuredContents) {
    struct Case {
        int dpi;
        Contents contents;
        Box bitBtn1, bitBtn2, bitBtn3;
        int button7Width;
        int label1Height;
    };
    const Case cases[] = {
        // Contents that fit (Tahoma's own widths), at both settings.
        {96,
         {100, 133, 107, 49, 13},
         {8, 8, 129, 25},
         {504, 8, 155, 25},
         {664, 8, 121, 25},
         100,
         13},
        {144,
         {150, 200, 160, 74, 20},
         {12, 12, 194, 38},
         {756, 12, 233, 38},
         {996, 12, 182, 38},
         150,
         20},
        // A wider font at 144 dpi: "Radera bilderna..." and "Kopiera
        // bilderna till..." need 9 pixels of room on either side, and the
        // label a taller line.
        {144,
         {150, 230, 170, 140, 22},
         {12, 12, 194, 38},
         {756, 12, 248, 38},
         {1011, 12, 188, 38},
         158,
         22},
        // The first button as wide as the window's left half pushes the
        // others along.
        {96, {600, 0, 0, 0, 0}, {8, 8, 612, 25}, {625, 8, 155, 25}, {785, 8, 121, 25}, 100, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const int width = clientWidth(c.dpi);
        const Layout l = layOut(width, clientHeight(c.dpi), c.dpi, c.contents);
        EXPECT_EQ(l.bitBtn1, c.bitBtn1);
        EXPECT_EQ(l.bitBtn2, c.bitBtn2);
        EXPECT_EQ(l.bitBtn3, c.bitBtn3);
        EXPECT_EQ(l.button7.width, c.button7Width);
        EXPECT_EQ(l.button7.left + l.button7.width, width - 1);
        EXPECT_EQ(l.progressBar1.left + l.progressBar1.width + scaled(3, c.dpi), l.button7.left);
        EXPECT_EQ(l.label1.height, c.label1Height);
        EXPECT_EQ(l.listBox1.top, l.label1.top + l.label1.height);
        EXPECT_EQ(l.listBox1.top + l.listBox1.height, l.panel1.top);
    }
}

// The smallest client area: the last top button whole with the margin of 8
// after it, three rows of the list in its border between the label and the
// bottom panel; measured contents make it larger.
TEST(Layout, theSmallestClientShowsEveryControlWhole) {
    EXPECT_EQ(minimumClient(96), (Size{664 + 121 + 8, 41 + 13 + 3 * 13 + 4 + 33}));
    EXPECT_EQ(minimumClient(144), (Size{996 + 182 + 12, 62 + 20 + 3 * 20 + 6 + 50}));
    const Contents wide{150, 230, 170, 140, 22};
    const Size least = minimumClient(144, wide);
    EXPECT_EQ(least, (Size{1011 + 188 + 12, 62 + 22 + 3 * 22 + 6 + 50}));
    const Layout l = layOut(least.width, least.height, 144, wide);
    EXPECT_EQ(l.listBox1.height, 3 * 22 + 6);
    EXPECT_GE(l.progressBar1.width, 1);
}

} // namespace
} // namespace fennotra::win32
