#include "ui/shared/layout.h"

#include <algorithm>
#include <cstdlib>

namespace fennotra::ui {

namespace {

constexpr int kDesignDpi = 96;
// A panel's raised bevel is one pixel at every dpi; its contents sit inside it.
constexpr int kBevel = 1;

int right(const Box& box) {
    return box.left + box.width;
}

} // namespace

int scaled(int value, int dpi) {
    const long long product = static_cast<long long>(value) * dpi;
    const long long half = kDesignDpi / 2;
    const long long rounded = (std::llabs(product) + half) / kDesignDpi;
    return static_cast<int>(product < 0 ? -rounded : rounded);
}

Size designedClient(int dpi) {
    return {scaled(847, dpi), scaled(529, dpi)};
}

int fontHeight(int dpi) {
    return scaled(-11, dpi);
}

// Top to bottom: the top panel, the caption, the list taking the room left,
// the bottom panel. The top buttons keep their place at the left; the close
// button keeps to the right edge of its panel and the bar fills the rest
// with a margin of 3 on every side.
Layout layOut(Size client, int dpi, const Measured& measured) {
    const auto s = [dpi](int value) { return scaled(value, dpi); };
    // The design was made for Tahoma; the fonts that stand in for it (Wine's,
    // DejaVu Sans) need more room than it leaves.
    const auto buttonWidth = [&](int designed, int needed) {
        return std::max(s(designed), needed);
    };
    // Pushed right by a wider neighbour, a button keeps a gap of 5, or the
    // design's own where rounding made that narrower (7 at 144 dpi).
    const auto after = [&](const Box& previous, int designedRight, int designedLeft) {
        const int gap = std::min(s(5), s(designedLeft) - designedRight);
        return std::max(s(designedLeft), right(previous) + gap);
    };
    const int width = client.width;
    Layout l;
    l.topPanel = {0, 0, width, s(41)};
    l.chooseButton = {s(8), s(8), buttonWidth(129, measured.chooseButton), s(25)};
    l.copyButton = {after(l.chooseButton, s(8) + s(129), 504), s(8),
                    buttonWidth(155, measured.copyButton), s(25)};
    l.deleteButton = {after(l.copyButton, s(504) + s(155), 664), s(8),
                      buttonWidth(121, measured.deleteButton), s(25)};
    l.countCaption = {0, l.topPanel.height, width, std::max(s(13), measured.textHeight)};
    const int bottomHeight = s(33);
    const int listTop = l.countCaption.top + l.countCaption.height;
    const int bottomTop = std::max(listTop, client.height - bottomHeight);
    l.bottomPanel = {0, bottomTop, width, bottomHeight};
    l.list = {0, listTop, width, bottomTop - listTop};

    const int inner = std::max(0, bottomHeight - 2 * kBevel);
    const int closeWidth = buttonWidth(100, measured.closeButton);
    const int closeLeft = std::max(kBevel, width - kBevel - closeWidth);
    l.closeButton = {closeLeft, bottomTop + kBevel, closeWidth, inner};
    const int margin = s(3);
    l.progressBar = {kBevel + margin, bottomTop + kBevel + margin,
                     std::max(0, closeLeft - kBevel - 2 * margin), std::max(0, inner - 2 * margin)};
    return l;
}

Size minimumClient(int dpi, const Measured& measured) {
    const auto s = [dpi](int value) { return scaled(value, dpi); };
    const Layout l = layOut({0, 0}, dpi, measured);
    const int rows = 3 * std::max(measured.textHeight, s(13));
    const int sunkenBorder = 2 * s(2);
    return {right(l.deleteButton) + s(8), l.countCaption.top + l.countCaption.height + rows +
                                              sunkenBorder + l.bottomPanel.height};
}

Point centredIn(const Box& freeArea, Size outer) {
    const auto start = [](int areaStart, int areaLength, int length) {
        return areaStart + std::max(0, (areaLength - length) / 2);
    };
    return {start(freeArea.left, freeArea.width, outer.width),
            start(freeArea.top, freeArea.height, outer.height)};
}

} // namespace fennotra::ui
