// The window itself: layout, keyboard, pictures, progress bar, the list and
// loading a list file through BitBtn1.
#include "listfile/for_tests.h"
#include "listfile/listfile.h"
#include "tests/ui/ui_support.h"
#include "ui/qt/GlyphButton.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace fennotra::testing {
namespace {

struct Place {
    const char* name;
    QRect geometry; // in its parent
};

// Where every control stands in a client area of the given size.
std::vector<Place> expectedPlaces(int width, int height) {
    // In a client area of 847 by 529 the list is 529 - 54 - 33 = 442 high and Panel1 starts at
    // 496. Button7 starts at 847 - 101 = 746. The bar starts at 4 and is 847 - 108 = 739 wide, so
    // it ends at 743, 3 pixels before the button.
    return {
        {"Panel2", {0, 0, width, 41}},
        {"Label1", {0, 41, width, 13}},
        {"ListBox1", {0, 54, width, height - 54 - 33}},
        {"Panel1", {0, height - 33, width, 33}},
        // Inside the panel's one-pixel bevel; the bar keeps 3 pixels clear.
        {"Button7", {width - 1 - 100, 1, 100, 31}},
        {"ProgressBar1", {1 + 3, 1 + 3, width - 2 - 100 - 6, 31 - 6}},
    };
}

TEST_F(WindowTest, layoutAt96DotsPerInch) {
    // Asserted rather than expected: the pixel figures below hold at this density, so at another
    // one the remaining checks would fail for no useful reason.
    ASSERT_EQ(window.screen()->logicalDotsPerInch(), 96);
    EXPECT_EQ(window.windowTitle(), QString("Karvelund flytta bilder     version 1.0"));
    EXPECT_EQ(window.font().family(), QString("Tahoma"));
    EXPECT_EQ(window.font().pixelSize(), 11);

    const struct {
        const char* caption;
        const char* name;
    } captions[] = {{"Välj fil med bilder...", "BitBtn1"},
                    {"Kopiera bilderna till...", "BitBtn2"},
                    {"Radera bilderna...", "BitBtn3"},
                    {"&Stäng", "Button7"}};
    for (const auto& [text, name] : captions)
        EXPECT_EQ(open.button(name)->text(), QString(text)) << name;
    EXPECT_EQ(open.caption(), QString("Bilder i vald fil:"));
    EXPECT_EQ(open.button("Button7")->accessibleName(), QString("Stäng"));

    // Two sizes are needed to see which controls stretch or move with the window and which keep
    // their place.
    for (const QSize size : {QSize(847, 529), QSize(1200, 700)}) {
        SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
        window.resize(size);
        // A resize leaves the layout work to posted events, so the geometries are read after these
        // have run.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), size);
        for (const Place& place : expectedPlaces(size.width(), size.height()))
            EXPECT_EQ(open.child(place.name)->geometry(), place.geometry) << place.name;
    }

    // Only the close button has a tooltip.
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const bool isClose = control->objectName() == "Button7";
        EXPECT_EQ(control->toolTip(), isClose ? QString("Stänger Duzovorev") : QString())
            << control->objectName().toStdString();
    }
    for (const char* name : {"Panel1", "Panel2", "ProgressBar1", "Label1"})
        EXPECT_EQ(open.child(name)->focusPolicy(), Qt::NoFocus) << name;

    // Focus starts on Button7; Tab cycles through the four buttons and the list.
    ASSERT_TRUE(open.activate());
    // Starts with the widget that has the focus at the outset. Five Tabs add five names, and the
    // sixth equals the first when the cycle closes.
    std::vector<std::string> cycle{QApplication::focusWidget()->objectName().toStdString()};
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        cycle.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(cycle, (std::vector<std::string>{"Button7", "ListBox1", "BitBtn1", "BitBtn2",
                                               "BitBtn3", "Button7"}));
}

// The top buttons' places and widths are minimums, made for a narrower font
// than Debian gives for Tahoma: each caption, with its picture, keeps clear of
// its button's border in the font in use, and the buttons keep their order
// without overlapping, also where the first caption is wider than the room
// before the second button's place.
TEST_F(WindowTest, topButtonsFitTheirCaptionsInTheFontInUse) {
    const struct {
        const char* name;
        QRect least; // the layout's place
        bool picture;
    } buttons[] = {{"BitBtn1", {8, 8, 129, 25}, false},
                   {"BitBtn2", {504, 8, 155, 25}, true},
                   {"BitBtn3", {664, 8, 121, 25}, true}};
    // 11 is the window's own font size. 48 makes the captions wider than their places in the
    // layout, which forces the buttons to move.
    for (const int pixels : {11, 48}) {
        SCOPED_TRACE(::testing::Message() << "font of " << pixels << " pixels");
        // A copy of the window's font with another size. Set on the window, it passes down to the
        // child buttons.
        QFont font = window.font();
        font.setPixelSize(pixels);
        window.setFont(font);
        QCoreApplication::processEvents();
        int previousRight = 0;
        for (const auto& button : buttons) {
            SCOPED_TRACE(button.name);
            QPushButton* control = open.button(button.name);
            const QRect place = control->geometry();
            EXPECT_EQ(place.y(), button.least.y());
            EXPECT_EQ(place.height(), button.least.height());
            // Neighbours keep 5 pixels between them. For the first button previousRight is 0, so
            // its least x is max(8, 5) = 8.
            EXPECT_GE(place.x(), std::max(button.least.x(), previousRight + 5));
            EXPECT_GE(place.width(), button.least.width());
            // QRect::right() is the last column inside the rectangle, so 1 is added to get the
            // first free one: x 8 and width 129 give right() 136 and 137 here.
            previousRight = place.right() + 1;

            QStyleOptionButton option;
            option.initFrom(control);
            option.rect = control->rect();
            // The style tells how much room is left inside its frame, so the check does not depend
            // on the border width of the style in use.
            const QRect contents =
                control->style()->subElementRect(QStyle::SE_PushButtonContents, &option, control);
            // The text's advance does not include the picture, so buttons that have one need its
            // size and the gap added.
            const int label = control->fontMetrics().horizontalAdvance(control->text()) +
                              (button.picture ? fennotra::ui::GlyphButton::kPictureSize +
                                                    fennotra::ui::GlyphButton::kGap
                                              : 0);
            // Two average characters more than the label needs, which is one on each side when the
            // label is centred.
            EXPECT_GE(contents.width(), label + 2 * control->fontMetrics().averageCharWidth());
        }
        EXPECT_LE(previousRight, window.width());
        if (pixels == 48) {
            // Proves that the large font really pushes the first button past 504, the second one's
            // place in the layout; otherwise the rule about keeping order would go untested.
            EXPECT_GT(open.button("BitBtn1")->geometry().right(), 504) << "the case to show";
        }
    }
}

// Shrunk as far as it goes (also on a screen scaled to 150 %, the ctest run
// ui_smallest_window_at_150_percent), the window still shows every control
// whole: a button cut off at the edge would still take Tab and Enter.
TEST_F(WindowTest, theSmallestWindowShowsEveryControlWhole) {
    // Asks for less than the window allows, so it stops at its minimum size.
    window.resize(200, 100);
    QCoreApplication::processEvents();
    // The window must really have shrunk below the 847 pixels of its layout; at full size the
    // checks below would say little.
    EXPECT_LT(window.width(), 847);
    const QRect client = window.rect();
    for (const char* name :
         {"BitBtn1", "BitBtn2", "BitBtn3", "Label1", "ListBox1", "ProgressBar1", "Button7"}) {
        const QWidget* control = open.child(name);
        // Button7 and the bar sit inside a panel, so their own coordinates are relative to it.
        // Mapping them to the window makes them comparable with its client area.
        const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
        EXPECT_FALSE(place.isEmpty()) << name;
        EXPECT_TRUE(client.contains(place))
            << name << " at " << place.x() << "," << place.y() << " " << place.width() << "x"
            << place.height() << " in " << client.width() << "x" << client.height();
    }
    const QRect last = open.button("BitBtn3")->geometry();
    // The last button keeps the same 8 pixels from the right edge that the first one has from the
    // left.
    EXPECT_GE(client.width() - (last.right() + 1), 8);
    const auto* list = static_cast<const QListView*>(open.child("ListBox1"));
    // Even at the smallest size the list has room for three lines of text.
    EXPECT_GE(list->viewport()->height(), 3 * list->fontMetrics().height());
}

// Tab reaching the empty list shows where the focus is, as it does on a row.
TEST_F(WindowTest, emptyListShowsAFocusMark) {
    ASSERT_TRUE(open.activate());
    QWidget* list = open.child("ListBox1");
    QWidget* close = open.child("Button7");
    // Button7 comes just before the list in the Tab order, so a single Tab below moves the focus
    // there.
    close->setFocus();
    QCoreApplication::processEvents();
    const QImage without = list->grab().toImage();
    QTest::keyClick(close, Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), list);
    const QImage with = list->grab().toImage();
    // The list is empty in both images, so a difference can come from the focus mark alone.
    EXPECT_NE(with, without);
}

TEST(WindowClosing, closesByEveryWayOfPressingButton7) {
    const struct {
        const char* way;
        std::function<void(OpenWindow&)> press;
    } ways[] = {
        {"click", [](OpenWindow& w) { w.click("Button7"); }},
        {"Alt+S",
         [](OpenWindow& w) { QTest::keyClick(w.window.get(), Qt::Key_S, Qt::AltModifier); }},
        {"Enter",
         [](OpenWindow&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"Space", [](OpenWindow&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); }},
        {"close box", [](OpenWindow& w) { w.window->close(); }},
    };
    for (const auto& [way, press] : ways) {
        SCOPED_TRACE(way);
        OpenWindow open;
        ASSERT_TRUE(open.activate());
        // The Enter and Space cases send their key to whichever widget has the focus, so they test
        // Button7 only if it is the one.
        ASSERT_EQ(QApplication::focusWidget(), open.button("Button7"));
        press(open);
        // A shortcut clicks the button a moment later, as a click shows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !open.window->isVisible(); }, kPatience));
    }
}

// Where a button face shows colour: its picture, as frames and captions are
// grey.
QRect colouredArea(const QImage& face) {
    // Starts empty and grows to the bounding rectangle of the coloured pixels, so a face without
    // colour gives an empty area.
    QRect area;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x) {
            const QColor c = face.pixelColor(x, y);
            // The distance between the strongest and the weakest channel: 0 for a grey such as
            // (200, 200, 200), and 136 for the dark red (0x88, 0, 0).
            const int spread =
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            if (spread > 40)
                area |= QRect(x, y, 1, 1);
        }
    return area;
}

// True when `area` shows nothing but the plain face of the button, which
// changes from row to row only.
bool showsOnlyTheFace(const QImage& face, const QRect& area) {
    // Each row is compared with its own pixel two columns left of the area, since the face may be
    // shaded from top to bottom. A channel may differ by up to 3. The area must start at column 2
    // or later.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QColor plain = face.pixelColor(area.left() - 2, y);
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = face.pixelColor(x, y);
            if (std::abs(c.red() - plain.red()) > 3 || std::abs(c.green() - plain.green()) > 3 ||
                std::abs(c.blue() - plain.blue()) > 3)
                return false;
        }
    }
    return true;
}

// On a scaled screen (the ctest run ui_pictures_at_150_percent) the pictures
// keep their 16 units beside the text: the close picture, a full square,
// spans 16 times the screen's ratio in device pixels.
TEST_F(WindowTest, picturesGrowWithTheScreensScale) {
    QWidget* close = open.button("Button7");
    close->clearFocus(); // its focus frame would count as colour
    const QImage face = close->grab().toImage();
    // At a ratio of 1.5 this is 24 device pixels. The grabbed image is in device pixels too, so
    // the two compare directly.
    const int expected = static_cast<int>(std::lround(16 * close->devicePixelRatioF()));
    EXPECT_EQ(colouredArea(face).width(), expected);
    EXPECT_EQ(colouredArea(face).height(), expected);
}

TEST_F(WindowTest, picturesVanishWhileTheButtonsAreDisabled) {
    // BitBtn1 has no picture, which also shows that frames and captions do not count as colour.
    EXPECT_TRUE(colouredArea(open.button("BitBtn1")->grab().toImage()).isEmpty());
    for (const char* name : {"BitBtn2", "BitBtn3", "Button7"}) {
        SCOPED_TRACE(name);
        const QRect picture = colouredArea(open.button(name)->grab().toImage());
        // A picture may leave blank columns at the sides of its 16-pixel square, so its coloured
        // part has a range and not a fixed width.
        EXPECT_GE(picture.width(), 12);
        EXPECT_LE(picture.width(), 16);
        EXPECT_LE(picture.height(), 16);

        // Being busy disables the buttons. The area measured while they were enabled tells where
        // to look for leftovers of the picture.
        window.enterBusy();
        EXPECT_TRUE(showsOnlyTheFace(open.button(name)->grab().toImage(), picture));
        window.leaveBusy();
        EXPECT_EQ(colouredArea(open.button(name)->grab().toImage()), picture);
    }
}

TEST_F(WindowTest, pictureStandsFourPixelsLeftOfTheCaption) {
    const QImage face = open.button("Button7")->grab().toImage();
    // The power picture is a full square: its dark red rim marks its columns.
    const QRgb rim = qRgb(0x88, 0x00, 0x00);
    // Columns are scanned from the left, so the first hit is the picture's left edge, and the
    // outer loop stops once it is set. The mask drops the alpha byte from the comparison.
    int pictureLeft = -1;
    for (int x = 0; x < face.width() && pictureLeft < 0; ++x)
        for (int y = 0; y < face.height(); ++y)
            if ((face.pixel(x, y) & 0xFFFFFF) == (rim & 0xFFFFFF)) {
                pictureLeft = x;
                break;
            }
    ASSERT_GE(pictureLeft, 0);
    int textLeft = -1;
    // Starts behind the picture's 16 columns so that its dark pixels are not taken for text. The
    // four rows skipped at top and bottom keep the button's frame out.
    for (int x = pictureLeft + 16; x < face.width() && textLeft < 0; ++x)
        for (int y = 4; y < face.height() - 4; ++y)
            if (qGray(face.pixel(x, y)) < 128) {
                textLeft = x;
                break;
            }
    ASSERT_GE(textLeft, 0);
    // The caption's first letter may start a pixel into its own cell.
    EXPECT_GE(textLeft - (pictureLeft + 16), 4);
    EXPECT_LE(textLeft - (pictureLeft + 16), 5);
}

TEST_F(WindowTest, closeButtonTooltipShowsOnlyWhileEnabled) {
    QPushButton* close = open.button("Button7");
    ASSERT_TRUE(open.activate());
    // Sends the tooltip event straight to the button, so the test does not have to wait out the
    // delay before a tooltip shows.
    const auto hover = [close] {
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), close->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(close, &event);
    };
    // Both times are in milliseconds: half a second until the tooltip appears, two and a half
    // until it goes.
    EXPECT_EQ(close->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, close), 500);
    EXPECT_EQ(close->toolTipDuration(), 2500);
    // The disabled case comes first, because a tooltip still showing from the enabled case would
    // spoil the check that none is visible.
    window.enterBusy();
    hover();
    EXPECT_FALSE(QToolTip::isVisible());
    window.leaveBusy();
    hover();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString("Stänger Duzovorev"));
}

TEST_F(WindowTest, progressBarKeepsItsPositionWithinRange) {
    auto* bar = open.child<QProgressBar>("ProgressBar1");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(window.progressPosition(), 0u);

    // Four times what an int can hold, so the bar cannot show this range one to one. This needs a
    // 64-bit size_t.
    const std::size_t huge = std::size_t{INT_MAX} * 4;
    const struct {
        const char* what;
        std::size_t maximum;
        std::size_t position;
        // What progressPosition must return. It is held to the maximum, so 5 of 3 gives 3, and it
        // stays exact for huge lists, where the bar itself stands at INT_MAX.
        std::size_t kept;
        // For an empty list the bar gets 1 and not 0, because a QProgressBar with both ends at 0
        // shows its busy animation.
        int barMaximum;
        int barValue;
    } cases[] = {
        {"within range", 10, 4, 4, 10, 4},
        {"past the end", 3, 5, 3, 3, 3},
        {"empty list: an empty bar, not a busy one", 0, 1, 0, 1, 0},
        {"more than the bar can count", huge, huge - 1, huge - 1, INT_MAX, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the position back to 0 so that nothing is carried over from the case before.
        window.setProgressPosition(0);
        window.setProgressMaximum(c.maximum);
        window.setProgressPosition(c.position);
        EXPECT_EQ(window.progressPosition(), c.kept);
        EXPECT_EQ(bar->maximum(), c.barMaximum);
        EXPECT_EQ(bar->value(), c.barValue);
    }
    // A smaller maximum pulls the position back with it.
    window.setProgressMaximum(10);
    window.setProgressPosition(8);
    window.setProgressMaximum(2);
    // The position was 8 of 10; with a maximum of 2 it has to drop to 2.
    EXPECT_EQ(window.progressPosition(), 2u);
}

// Collects what a widget repaints.
class PaintWatch final : public QObject {
public:
    // Qt takes the filter off again when this object is destroyed, so a watch may go before the
    // widget it watches.
    explicit PaintWatch(QWidget* watched) { watched->installEventFilter(this); }
    QRegion painted;

protected:
    // Regions add up over several paint events, because rows may be repainted one by one.
    // Returning false lets the widget paint as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST_F(WindowTest, replacingAnEntryKeepsTheSelectionAndRepaintsThatRowOnly) {
    auto* list = open.child<QListView>("ListBox1");
    // Item views paint their rows on the viewport, so that is the widget to watch, not the list
    // itself.
    PaintWatch watch(list->viewport());
    loadList({"a.jpg", "b.jpg", "c.jpg"});
    list->setCurrentIndex(list->model()->index(1, 0));
    // The load and the selection have been painted.
    const QRect thirdRow = list->visualRect(list->model()->index(2, 0));
    // Waits until the last row has been painted once, so that the painting left over from the load
    // does not count as a result of the replacements.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.painted.contains(thirdRow); }, kPatience));
    QCoreApplication::processEvents();
    watch.painted = QRegion();
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);

    // Row 1 is the selected row and row 2 is not, so both kinds of replacement are covered.
    window.replaceEntry(1, runs::EntryResult::deleted(u"b.jpg"));
    window.replaceEntry(2, runs::EntryResult::notFound(u"c.jpg"));
    const QRegion replacedRows = QRegion(list->visualRect(list->model()->index(1, 0))) +
                                 list->visualRect(list->model()->index(2, 0));
    // Waits until both rows have been painted but does not look for painting elsewhere; the exact
    // comparison below does that.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return watch.painted.intersected(replacedRows) == replacedRows; }, kPatience));
    QCoreApplication::processEvents();

    // A full relayout would repaint the whole list for every replaced line.
    EXPECT_EQ(watch.painted, replacedRows);

    EXPECT_EQ(open.shownEntries(), (std::vector<std::string>{"a.jpg", "OK - file: b.jpg deleted",
                                                             "ERROR - file not found: c.jpg"}));
    EXPECT_EQ(list->currentIndex().row(), 1);
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 1);
    // One signal per replaced entry. Its first two arguments are the first and last index changed,
    // and both must name the single row replaced.
    ASSERT_EQ(changed.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(changed[i][0].value<QModelIndex>().row(), i + 1);
        EXPECT_EQ(changed[i][1].value<QModelIndex>().row(), i + 1);
    }
    EXPECT_EQ(window.entryCount(), 3u);
    EXPECT_EQ(window.entry(1), u"OK - file: b.jpg deleted");
    // Index 3 is one past the end of a three-entry list.
    EXPECT_THROW(window.replaceEntry(3, runs::EntryResult::notFound(u"x")), std::out_of_range);
}

// Rows replaced off screen are not painted, and the rows on screen still are
// after a scroll.
TEST_F(WindowTest, replacedRowsArePaintedWhereTheyShow) {
    auto* list = open.child<QListView>("ListBox1");
    PaintWatch watch(list->viewport());
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i)
        lines.push_back("IMG_" + std::to_string(i) + ".jpg");
    loadList(lines);
    const QModelIndex far = list->model()->index(500, 0);
    for (const bool scrolled : {false, true}) {
        SCOPED_TRACE(scrolled ? "scrolled to row 500" : "at the top");
        if (scrolled)
            list->scrollTo(far, QAbstractItemView::PositionAtCenter);
        // Gives the painting caused by the load or the scroll time to finish before the record is
        // cleared.
        QTest::qWait(50);
        QCoreApplication::processEvents();
        watch.painted = QRegion();
        const QModelIndex shown = scrolled ? far : list->model()->index(1, 0);
        // The roles swap: at the top row 1 shows and row 500 does not, and after the scroll it is
        // the other way round.
        const QModelIndex hidden = scrolled ? list->model()->index(1, 0) : far;

        // The hidden row goes first, so by the time the shown row has been painted, any painting
        // caused by the hidden one is due as well.
        window.replaceEntry(static_cast<std::size_t>(hidden.row()),
                            runs::EntryResult::deleted(u"hidden"));
        window.replaceEntry(static_cast<std::size_t>(shown.row()),
                            runs::EntryResult::deleted(u"shown"));
        const QRect shownRect = list->visualRect(shown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.painted.contains(shownRect); }, kPatience));
        QCoreApplication::processEvents();
        // Equality and not containment: the hidden row's replacement must not have caused any
        // painting.
        EXPECT_EQ(watch.painted, QRegion(shownRect));
    }
}

TEST_F(WindowTest, longLinesAreCutAtTheRightEdgeWithoutSidewaysScrolling) {
    loadList({std::string(2000, 'x'), "b.jpg"});
    auto* list = open.child<QListView>("ListBox1");
    // A maximum of 0 means that there is nothing to scroll to, although the first line has 2000
    // characters.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
    // With uniform sizes the view measures one row and uses that for the rest, which matters for
    // long lists.
    EXPECT_TRUE(list->uniformItemSizes());
}

TEST_F(WindowTest, loadFillsTheListAndCaptionAndReopensOnTheSamePath) {
    // Backslashes, an empty line and spaces at both ends must come through unchanged; loadList
    // compares the rows with these strings.
    loadList({"C:\\a\\x.jpg", "", " spaced.jpg ", "b.jpg"});
    EXPECT_EQ(open.caption(), QString("4 bilder i vald fil:"));
    EXPECT_EQ(open.child("ListBox1")->accessibleName(), QString("4 bilder i vald fil:"));
    EXPECT_EQ(window.progressPosition(), 0u);

    // A second list replaces the first whole, selection included.
    auto* list = open.child<QListView>("ListBox1");
    // Row 3 does not exist in the second list, so a selection that was kept would point past its
    // end.
    list->setCurrentIndex(list->model()->index(3, 0));
    // Windows line ends and no line end after the last name still give two entries.
    const auto second = tree.write("second.txt", "one.jpg\r\ntwo.jpg");
    dialogs.openAnswers.push_back(qpath(second));
    open.click("BitBtn1");
    EXPECT_EQ(open.shownEntries(), (std::vector<std::string>{"one.jpg", "two.jpg"}));
    EXPECT_EQ(open.caption(), QString("2 bilder i vald fil:"));
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());

    // The first opening got an empty path; the second started from the list.txt that loadList had
    // written.
    EXPECT_EQ(dialogs.openedWith, (std::vector<QString>{QString(), qpath(tree.path("list.txt"))}));
    // This dialog is cancelled, since the point is the path it is opened with: the file loaded
    // last.
    dialogs.openAnswers.push_back(std::nullopt);
    open.click("BitBtn1");
    EXPECT_EQ(dialogs.openedWith.back(), qpath(second));
}

// Gives stem0.jpg, stem1.jpg and so on up to count - 1.
std::vector<std::string> numberedLines(const char* stem, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(stem + std::to_string(i) + ".jpg");
    return lines;
}

TEST_F(WindowTest, aNewListStartsAtItsFirstRowsWithNothingSelected) {
    auto* list = open.child<QListView>("ListBox1");
    loadList(numberedLines("first", 500));
    // The scroll range is set once the view has laid out its rows, which may be after the load
    // returns.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list->verticalScrollBar()->maximum() > 0; }, kPatience));
    list->setCurrentIndex(list->model()->index(450, 0));
    list->scrollTo(list->currentIndex());
    // Makes sure that the list really is scrolled down, or the check for 0 further below would
    // pass without a reset.
    ASSERT_GT(list->verticalScrollBar()->value(), 0);

    // One name and 600 empty lines make 601 entries. That is more than the first list had, so row
    // 450 and the old scroll position would still be valid and have to be reset on purpose.
    const auto second = tree.write("second.txt", "x.jpg\n" + std::string(600, '\n'));
    dialogs.openAnswers.push_back(qpath(second));
    open.click("BitBtn1");
    ASSERT_EQ(window.entryCount(), 601u);
    QCoreApplication::processEvents();

    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_EQ(list->indexAt(QPoint(2, 2)).row(), 0);
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
}

// The reddest pixel of a row: how much its red outweighs its green and blue.
int rednessOf(const QImage& rows, const QRect& row) {
    // Starts at 0, so greys and colours that are not red give 0 and not a negative number. Columns
    // beyond 300 are not looked at.
    int reddest = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= std::min(row.right(), 300); ++x) {
            const QColor c = rows.pixelColor(x, y);
            reddest = std::max(reddest, c.red() - std::max(c.green(), c.blue()));
        }
    return reddest;
}

// WCAG's contrast ratio between the darkest and the lightest of two colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        // Turns a stored channel value into linear light, since the weights in the luminance sum
        // apply to linear values.
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, and black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of a row's text: the pixel farthest from the background.
QColor textColourOf(const QImage& rows, const QRect& row, const QColor& background) {
    // Smoothed letter edges are mixtures of text and background, so the pixel with the most
    // contrast comes closest to the text's real colour.
    QColor farthest = background;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= std::min(row.right(), 300); ++x)
            if (contrast(rows.pixelColor(x, y), background) > contrast(farthest, background))
                farthest = rows.pixelColor(x, y);
    return farthest;
}

TEST_F(WindowTest, errorLinesStandOutInLightAndDarkPalettesWithTheirTextUnchanged) {
    // The third line lacks the space after the dash, so it comes close to the error prefix without
    // matching it.
    const std::vector<std::string> lines{"OK - file: a.jpg deleted",
                                         "ERROR - file not found: b.jpg", "ERROR -no.jpg"};
    loadList(lines);
    auto* list = open.child<QListView>("ListBox1");
    QPalette dark = list->palette();
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    for (const QPalette& palette : {list->palette(), dark}) {
        SCOPED_TRACE(palette.color(QPalette::Base).name().toStdString());
        list->setPalette(palette);
        const auto rowRect = [&](int row) {
            return list->visualRect(list->model()->index(row, 0));
        };
        ASSERT_FALSE(rowRect(2).isEmpty());
        const QImage rows = list->viewport()->grab().toImage();
        const QColor base = palette.color(QPalette::Base);
        // The limits 40 and 80 leave a gap, so a row has to be clearly red or clearly not.
        EXPECT_LT(rednessOf(rows, rowRect(0)), 40);
        EXPECT_GT(rednessOf(rows, rowRect(1)), 80);
        EXPECT_LT(rednessOf(rows, rowRect(2)), 40) << "only \"ERROR - \" marks an error";
        // 4.5 is WCAG's minimum contrast for text of normal size. It must hold on the light and on
        // the dark background.
        EXPECT_GE(contrast(textColourOf(rows, rowRect(1), base), base), 4.5);
    }
    // The marking must be colour alone: the stored text and the names given to screen readers stay
    // as loaded.
    EXPECT_EQ(open.shownEntries(), lines);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(accessible, nullptr);
    ASSERT_EQ(accessible->childCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(accessible->child(row)->text(QAccessible::Name).toStdString(), lines[row]);
}

// Asks for the menu as a right click on the first row would. The result is null when no visible
// menu appears, so callers have to check it.
QMenu* openListMenu(const OpenWindow& open) {
    auto* list = open.child<QListView>("ListBox1");
    const QPoint at(10, 5);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &request);
    // A menu closed earlier may still wait for its deletion.
    for (QMenu* menu : open.window->findChildren<QMenu*>("ListMenu"))
        if (menu->isVisible())
            return menu;
    return nullptr;
}

// Writes each item as its text, its shortcut in brackets and "disabled" where that applies, so
// that one comparison covers all three.
std::vector<std::string> offered(const QMenu& menu) {
    std::vector<std::string> items;
    for (const QAction* item : menu.actions())
        items.push_back(item->text().toStdString() + " [" +
                        item->shortcut().toString().toStdString() + "]" +
                        (item->isEnabled() ? "" : " disabled"));
    return items;
}

TEST_F(WindowTest, theListMenuCopiesALineOrAllOfThem) {
    auto* list = open.child<QListView>("ListBox1");
    loadList({"a.jpg", "", "ERROR - Älg.jpg"});
    QMenu* menu = openListMenu(open);
    ASSERT_NE(menu, nullptr);
    // Nothing is selected after a load, so the item for a single line is disabled.
    EXPECT_EQ(offered(*menu),
              (std::vector<std::string>{"Kopiera rad [Ctrl+C] disabled", "Kopiera alla rader []",
                                        "Spara listan som... [Ctrl+S]"}));
    menu->actions()[1]->trigger();
    menu->close();
    // Each line ends with a newline, the empty one and the last included; copying a single line,
    // as below, adds none.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("a.jpg\n\nERROR - Älg.jpg\n"));

    list->setCurrentIndex(list->model()->index(2, 0));
    // The shortcut is sent to the list, and the menu is closed by now, so it has to work without
    // the menu.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("ERROR - Älg.jpg"));
}

TEST_F(WindowTest, savingTheListWritesAReportThatLoadsBack) {
    loadList({"a.jpg", "b.jpg"});
    window.replaceEntry(0, runs::EntryResult::copied(u"a.jpg", u"/ut/älg.jpg"));
    window.replaceEntry(1, runs::EntryResult::notFound(u"b.jpg"));
    const auto saved = tree.path("ut/rapport.txt");
    tree.mkdir("ut");
    // A file of that name already exists, so the save has to replace its content and not add to
    // it.
    tree.write("ut/rapport.txt", "old");
    dialogs.saveAnswers.push_back(qpath(saved));
    QTest::keyClick(open.child("ListBox1"), Qt::Key_S, Qt::ControlModifier);

    ASSERT_TRUE(open.failures.empty()) << open.failures.front();
    // The save dialog starts in the folder of the loaded list, which is the root of the tree, not
    // in the folder picked in the end.
    EXPECT_EQ(dialogs.savedIn, std::vector<QString>{qpath(tree.root())});
    // Reading the report back with the program's own loader shows that it is a valid list file and
    // that its Swedish letters survive.
    EXPECT_EQ(listfile::allEntries(listfile::loadListFile(u16(saved))),
              (std::vector<std::u16string>{u"OK - file: a.jpg copied to /ut/älg.jpg",
                                           u"ERROR - file not found: b.jpg"}));
    // The first three bytes are the UTF-8 byte order mark, followed directly by the first line's
    // "OK".
    EXPECT_EQ(readBytes(saved).substr(0, 5), "\xEF\xBB\xBFOK");
}

// What a file manager hands over when files are dragged onto the window.
QList<QUrl> draggedFiles(const std::vector<std::filesystem::path>& files) {
    QList<QUrl> urls;
    for (const auto& file : files)
        urls.push_back(QUrl::fromLocalFile(qpath(file)));
    return urls;
}

TEST_F(WindowTest, aDroppedListFileLoadsAsTheOpenDialogWould) {
    // The file name has no extension, so a drop must not be judged by ".txt".
    const auto list = tree.write("lista", "a.jpg\r\nb.jpg\r\n");
    ASSERT_TRUE(open.drop(draggedFiles({list})));
    // The load may come after the drop event has returned, so the test waits for the entries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.entryCount() == 2; }, kPatience));
    EXPECT_EQ(open.shownEntries(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(open.caption(), QString("2 bilder i vald fil:"));
    // Opened and cancelled just to see its starting path: a dropped file is remembered like one
    // picked in the dialog.
    dialogs.openAnswers.push_back(std::nullopt);
    open.click("BitBtn1");
    EXPECT_EQ(dialogs.openedWith.back(), qpath(list));

    // Two files, or anything during a run, are not taken.
    const auto other = tree.write("annan.txt", "c.jpg");
    EXPECT_FALSE(open.drop(draggedFiles({list, other})));
    window.enterBusy();
    EXPECT_FALSE(open.drop(draggedFiles({other})));
    window.leaveBusy();
    // Lets a load that was queued in spite of the refusal run now, so that it would show in the
    // entries below.
    QCoreApplication::processEvents();
    EXPECT_EQ(open.shownEntries(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(open.failures.empty());
}

} // namespace
} // namespace fennotra::testing
