// The four buttons: BitBtn1 (no picture), BitBtn2, BitBtn3 and Button7 with
// their pictures, drawn by the window itself so that picture, 4-pixel gap and
// caption are centred together and a disabled button shows no picture; and
// Button7's tooltip. Picture and gap grow with the dots per inch, so that the
// pictures keep their proportion to the text.
#pragma once

#include "ui/shared/vector_pictures.h"
#include "ui/win32/handles.h"

#include <array>
#include <cstdint>
#include <vector>
#include <windows.h>

namespace fennotra::win32 {

// A square picture with its transparency, ready for AlphaBlend.
class Picture {
public:
    static constexpr int kSize = 16;
    // At 16 pixels the XPM image's own pixels (one character per pixel,
    // "None" transparent); at any other size the subject drawn as shapes.
    Picture(const char* const* xpm, fennotra::pictures::Subject subject, int size);
    int size() const { return size_; }
    void draw(HDC dc, int left, int top) const;

private:
    OwnedBitmap bitmap_;
    int size_;
};

class PictureButtons {
public:
    PictureButtons();
    // Creates the buttons as children of `parent` in the order given, which
    // is the tab order's.
    HWND create(HWND parent, HINSTANCE instance, int id, const wchar_t* caption);
    void createTooltip(HWND parent, HINSTANCE instance);
    void setFont(HFONT font);
    // Pictures, gap and padding at their size for `dpi` (16, 4 and 6 pixels
    // at 96).
    void setDpi(int dpi);
    // The least width `button` needs, in pixels: what it draws inside its
    // border (picture, gap and caption) in the buttons' font, and the padding
    // on either side (its border and focus mark, and some air).
    int neededWidth(HWND button) const;
    // Draws one of the buttons (WM_DRAWITEM).
    void draw(const DRAWITEMSTRUCT& item) const;
    // The tooltip shows only while Button7 can be pressed.
    void setTooltipActive(bool active);

private:
    const Picture* pictureFor(int id) const;

    Picture copy_;
    Picture erase_;
    Picture close_;
    int gap_ = 4;
    int padding_ = 6;
    std::vector<HWND> buttons_;
    HWND tooltip_ = nullptr;
    HFONT font_ = nullptr;
};

} // namespace fennotra::win32
