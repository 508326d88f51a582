// How a result line that tells of a failure stands out in the list: in red,
// and bold so that it also stands out without colour. Its text stays the line.
#pragma once

namespace fennotra::ui {

struct Rgb {
    int red;
    int green;
    int blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A dark red on a light background, a light red on a dark one: both keep a
// contrast of more than 4.5 to 1.
constexpr Rgb errorLineColourOn(Rgb background) {
    const int luma = (299 * background.red + 587 * background.green + 114 * background.blue) / 1000;
    return luma < 128 ? Rgb{0xFF, 0x8A, 0x80} : Rgb{0xB0, 0x00, 0x20};
}

} // namespace fennotra::ui
