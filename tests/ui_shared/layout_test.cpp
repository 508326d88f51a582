#include "ui/shared/layout.h"

#include <gtest/gtest.h>

namespace fennotra::ui {
namespace {

int right(const Box& box) {
    return box.left + box.width;
}

TEST(Layout, theDesignAt96DotsPerInch) {
    const Layout l = layOut({847, 529}, 96);
    EXPECT_EQ(l.topPanel, (Box{0, 0, 847, 41}));
    EXPECT_EQ(l.chooseButton, (Box{8, 8, 129, 25}));
    EXPECT_EQ(l.copyButton, (Box{504, 8, 155, 25}));
    EXPECT_EQ(l.deleteButton, (Box{664, 8, 121, 25}));
    EXPECT_EQ(l.countCaption, (Box{0, 41, 847, 13}));
    EXPECT_EQ(l.list, (Box{0, 54, 847, 442}));
    EXPECT_EQ(l.bottomPanel, (Box{0, 496, 847, 33}));
    // Inside the panel's one-pixel bevel: the button at the right edge, the
    // bar in the rest with 3 pixels all round.
    EXPECT_EQ(l.closeButton, (Box{746, 497, 100, 31}));
    EXPECT_EQ(l.progressBar, (Box{4, 500, 739, 25}));
}

TEST(Layout, scalesFromTheDesignRoundingHalfAwayFromZero) {
    EXPECT_EQ(designedClient(96), (Size{847, 529}));
    EXPECT_EQ(designedClient(144), (Size{1271, 794}));
    EXPECT_EQ(fontHeight(144), -17);
    EXPECT_EQ(fontHeight(120), -14);
    const Layout l = layOut({1271, 794}, 144);
    EXPECT_EQ(l.copyButton, (Box{756, 12, 233, 38}));
    EXPECT_EQ(l.bottomPanel, (Box{0, 794 - 50, 1271, 50}));
    EXPECT_EQ(l.closeButton.width, 150);
}

TEST(Layout, aWiderWindowWidensTheListAndKeepsTheTopButtons) {
    const Layout l = layOut({1200, 700}, 96);
    EXPECT_EQ(l.deleteButton, (Box{664, 8, 121, 25}));
    EXPECT_EQ(l.list, (Box{0, 54, 1200, 613}));
    EXPECT_EQ(right(l.closeButton), 1199);
    // Too small for its panels: nothing gets a negative size.
    const Layout tiny = layOut({50, 20}, 96);
    EXPECT_GE(tiny.list.height, 0);
    EXPECT_GE(tiny.progressBar.width, 0);
}

// The design's sizes are minimums: buttons that fit keep them, a button that
// needs more room takes it, and one after it moves right, keeping the
// design's gap (5, at 144 dpi 7), never overlapping it.
TEST(Layout, buttonsGrowToWhatTheyNeedAndPushTheNextOnesRight) {
    struct Case {
        const char* what;
        int dpi;
        Measured measured;
        Box chooseButton, copyButton, deleteButton;
        int closeWidth;
        int captionHeight;
    };
    const Case cases[] = {
        {"Tahoma's own widths, at 96 dpi",
         96,
         {112, 145, 119, 61, 13},
         {8, 8, 129, 25},
         {504, 8, 155, 25},
         {664, 8, 121, 25},
         100,
         13},
        {"Tahoma's own widths, at 144 dpi",
         144,
         {168, 218, 178, 92, 20},
         {12, 12, 194, 38},
         {756, 12, 233, 38},
         {996, 12, 182, 38},
         150,
         20},
        {"a wider font: the copy button pushes the delete button, the caption grows",
         144,
         {168, 248, 188, 158, 22},
         {12, 12, 194, 38},
         {756, 12, 248, 38},
         {1011, 12, 188, 38},
         158,
         22},
        {"the first button past the second's place pushes both others",
         96,
         {612, 0, 0, 0, 0},
         {8, 8, 612, 25},
         {625, 8, 155, 25},
         {785, 8, 121, 25},
         100,
         13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Size client = designedClient(c.dpi);
        const Layout l = layOut(client, c.dpi, c.measured);
        EXPECT_EQ(l.chooseButton, c.chooseButton);
        EXPECT_EQ(l.copyButton, c.copyButton);
        EXPECT_EQ(l.deleteButton, c.deleteButton);
        EXPECT_EQ(l.closeButton.width, c.closeWidth);
        EXPECT_EQ(right(l.closeButton), client.width - 1);
        EXPECT_EQ(right(l.progressBar) + scaled(3, c.dpi), l.closeButton.left);
        EXPECT_EQ(l.countCaption.height, c.captionHeight);
        EXPECT_EQ(l.list.top, l.countCaption.top + l.countCaption.height);
        EXPECT_EQ(l.list.top + l.list.height, l.bottomPanel.top);
    }
}

// The last top button whole with the margin of 8 after it, three rows of
// the list in its border between the caption and the bottom panel; what
// the window measured makes it larger.
TEST(Layout, theSmallestClientShowsEveryControlWhole) {
    EXPECT_EQ(minimumClient(96), (Size{664 + 121 + 8, 41 + 13 + 3 * 13 + 4 + 33}));
    EXPECT_EQ(minimumClient(144), (Size{996 + 182 + 12, 62 + 20 + 3 * 20 + 6 + 50}));
    const Measured wide{168, 248, 188, 158, 22};
    const Size least = minimumClient(144, wide);
    EXPECT_EQ(least, (Size{1011 + 188 + 12, 62 + 22 + 3 * 22 + 6 + 50}));
    const Layout l = layOut(least, 144, wide);
    EXPECT_EQ(l.list.height, 3 * 22 + 6);
    EXPECT_GE(l.progressBar.width, 1);
}

TEST(CentredIn, theScreensFreeAreaOrItsEdgeWhereTheWindowIsLarger) {
    const struct {
        const char* what;
        Box freeArea;
        Size outer;
        Point at;
    } cases[] = {
        {"a whole screen", {0, 0, 1600, 1200}, {863, 568}, {368, 316}},
        {"a panel at the top and one at the left", {64, 28, 1536, 1172}, {863, 568}, {400, 330}},
        {"a second screen to the left of the first",
         {-1280, 0, 1280, 1024},
         {863, 568},
         {-1072, 228}},
        {"an odd pixel left over goes after it", {0, 0, 100, 100}, {49, 49}, {25, 25}},
        {"taller than the area", {0, 28, 1024, 740}, {863, 836}, {80, 28}},
        {"larger both ways", {10, 20, 800, 600}, {1287, 836}, {10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(centredIn(c.freeArea, c.outer), c.at);
    }
}

} // namespace
} // namespace fennotra::ui
