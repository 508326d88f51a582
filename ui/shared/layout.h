// Where every control of the main window goes, for a client area and a
// screen's dots per inch; both windows place their controls from it. The
// design is made at 96 dpi; every size is scaled from it, rounded half away
// from zero, except the panels' one-pixel bevels. A toolkit that scales the
// window itself (Qt) lays out at 96.
#pragma once

namespace fennotra::ui {

struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Box&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Layout {
    Box topPanel;     // Panel2, with the three picture buttons
    Box chooseButton; // BitBtn1
    Box copyButton;   // BitBtn2
    Box deleteButton; // BitBtn3
    Box countCaption; // Label1
    Box list;         // ListBox1
    Box bottomPanel;  // Panel1, with the bar and the close button
    Box progressBar;  // ProgressBar1
    Box closeButton;  // Button7
};

// value * dpi / 96, rounded half away from zero (as MulDiv does).
int scaled(int value, int dpi);

// The client area of the designed window, 847 x 529 at 96 dpi.
Size designedClient(int dpi);
// The font height, -11 at 96 dpi.
int fontHeight(int dpi);

// What the window measured in its font at its dpi, in pixels; 0 where it
// measured nothing. The width each button needs to show its picture and
// caption clear of its border, as its toolkit draws that border, and the
// height of a line of text. The design's sizes are minimums: a button that
// needs more room grows, and one after it moves right so as never to
// overlap it; the caption and the list's rows grow to a line of text.
struct Measured {
    int chooseButton = 0;
    int copyButton = 0;
    int deleteButton = 0;
    int closeButton = 0;
    int textHeight = 0;
};

Layout layOut(Size client, int dpi, const Measured& measured = {});

// The smallest client area that shows every control whole: the top buttons
// and the margin of 8 after the last, as before the first; the caption,
// three rows of the list in its sunken border, and the bottom panel.
// Smaller, a button cut off at the edge would still take the focus and Enter.
Size minimumClient(int dpi, const Measured& measured = {});

// Where a window of `outer` size goes, frame and all, to stand centred in
// the free area of its screen (the screen without its panels and task bar).
// Along a side where it is larger than the area it starts at the area's
// edge, so that its title bar stays in reach.
Point centredIn(const Box& freeArea, Size outer);

} // namespace fennotra::ui
