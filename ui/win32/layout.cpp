#include "ui/win32/layout.h"

#include <algorithm>
#include <cstdlib>

namespace fennotra::win32 {

namespace {

constexpr int kDesignDpi = 96;
// A panel's raised bevel is one pixel at every dpi; its contents sit inside it.
constexpr int kBevel = 1;

} // namespace

int scaled(int value, int dpi) {
    const long long product = static_cast<long long>(value) * dpi;
    const long long half = kDesignDpi / 2;
    const long long rounded = (std::llabs(product) + half) / kDesignDpi;
    return static_cast<int>(product < 0 ? -rounded : rounded);
}

int clientWidth(int dpi) {
    return scaled(847, dpi);
}

int clientHeight(int dpi) {
    return scaled(529, dpi);
}

int fontHeight(int dpi) {
    return scaled(-11, dpi);
}

// Top to bottom: Panel2, Label1, ListBox1 taking the room left, Panel1. The
// top buttons keep their place at the left; Button7 keeps to the right edge
// of its panel and the bar fills the rest with a margin of 3 on every side.
Layout layOut(int width, int height, int dpi, const Contents& contents) {
    const auto s = [dpi](int value) { return scaled(value, dpi); };
    // The design was made for Tahoma; other fonts (Wine's stand-in among
    // them) may need more room than it leaves.
    const auto buttonWidth = [&](int designed, int content) {
        return std::max(s(designed), content > 0 ? content + 2 * s(kButtonPadding) : 0);
    };
    // Pushed right by a wider neighbour, a button keeps a gap of 5, or the
    // design's own where rounding made that narrower (7 at 144 dpi).
    const auto after = [&](const Box& previous, int designedRight, int designedLeft) {
        const int gap = std::min(s(5), s(designedLeft) - designedRight);
        return std::max(s(designedLeft), previous.left + previous.width + gap);
    };
    Layout l;
    l.panel2 = {0, 0, width, s(41)};
    l.bitBtn1 = {s(8), s(8), buttonWidth(129, contents.bitBtn1), s(25)};
    l.bitBtn2 = {after(l.bitBtn1, s(8) + s(129), 504), s(8), buttonWidth(155, contents.bitBtn2),
                 s(25)};
    l.bitBtn3 = {after(l.bitBtn2, s(504) + s(155), 664), s(8), buttonWidth(121, contents.bitBtn3),
                 s(25)};
    l.label1 = {0, l.panel2.height, width, std::max(s(13), contents.textHeight)};
    const int panel1Height = s(33);
    const int listTop = l.label1.top + l.label1.height;
    const int panel1Top = std::max(listTop, height - panel1Height);
    l.panel1 = {0, panel1Top, width, panel1Height};
    l.listBox1 = {0, listTop, width, panel1Top - listTop};

    const int inner = std::max(0, panel1Height - 2 * kBevel);
    const int closeWidth = buttonWidth(100, contents.button7);
    const int buttonLeft = std::max(kBevel, width - kBevel - closeWidth);
    l.button7 = {buttonLeft, panel1Top + kBevel, closeWidth, inner};
    const int margin = s(3);
    l.progressBar1 = {kBevel + margin, panel1Top + kBevel + margin,
                      std::max(0, buttonLeft - kBevel - 2 * margin),
                      std::max(0, inner - 2 * margin)};
    return l;
}

Size minimumClient(int dpi, const Contents& contents) {
    const auto s = [dpi](int value) { return scaled(value, dpi); };
    const Layout l = layOut(0, 0, dpi, contents);
    const int rows = 3 * std::max(contents.textHeight, s(13));
    const int sunkenBorder = 2 * s(2);
    return {l.bitBtn3.left + l.bitBtn3.width + s(8),
            l.label1.top + l.label1.height + rows + sunkenBorder + l.panel1.height};
}

} // namespace fennotra::win32
