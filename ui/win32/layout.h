// Where every control of the main window goes, for a client area and a
// screen's dots per inch. The design is made at 96 dpi; every size is scaled
// from it, rounded half away from zero, except the panels' one-pixel bevels.
#pragma once

namespace fennotra::win32 {

struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Box&) const = default;
};

struct Layout {
    Box panel2; // the top panel with the three picture buttons
    Box bitBtn1;
    Box bitBtn2;
    Box bitBtn3;
    Box label1;
    Box listBox1;
    Box panel1; // the bottom panel with the bar and the close button
    Box progressBar1;
    Box button7;
};

// value * dpi / 96, rounded half away from zero (as MulDiv does).
int scaled(int value, int dpi);

// The client area of the designed window, 847 x 529 at 96 dpi.
int clientWidth(int dpi);
int clientHeight(int dpi);
// The font height, -11 at 96 dpi.
int fontHeight(int dpi);

// What the window measured in its font at its dpi, in pixels: each button's
// contents (picture, gap and caption) and the height of a line of text. The
// design's sizes are minimums: a button whose contents need more room grows,
// the next button keeping its gap; the label grows to a line of text.
struct Contents {
    int bitBtn1 = 0;
    int bitBtn2 = 0;
    int bitBtn3 = 0;
    int button7 = 0;
    int textHeight = 0;
};

// The room a button keeps on either side of its contents, at 96 dpi: its
// border and focus mark, and some air.
inline constexpr int kButtonPadding = 6;

Layout layOut(int width, int height, int dpi, const Contents& contents = {});

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// The smallest client area that shows every control whole: the top buttons
// and the margin of 8 after the last, as before the first; the label, three
// rows of the list in its sunken border, and the bottom panel. Smaller, a
// button cut off at the edge would still take the focus and Enter.
Size minimumClient(int dpi, const Contents& contents = {});

} // namespace fennotra::win32
