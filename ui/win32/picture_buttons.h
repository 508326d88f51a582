// The four buttons: BitBtn1 (no picture), BitBtn2, BitBtn3 and Button7 with
// their 16 x 16 pictures, drawn by the window itself so that picture, 4-pixel
// gap and caption are centred together and a disabled button shows no
// picture; and Button7's tooltip.
#pragma once

#include "ui/win32/handles.h"

#include <array>
#include <cstdint>
#include <vector>
#include <windows.h>

namespace fennotra::win32 {

// A 16 x 16 picture with its transparency, ready for AlphaBlend. Pictures
// keep their pixels at every dpi.
class Picture {
public:
    static constexpr int kSize = 16;
    // From an XPM image (one character per pixel, "None" transparent).
    explicit Picture(const char* const* xpm);
    void draw(HDC dc, int left, int top) const;

private:
    OwnedBitmap bitmap_;
};

class PictureButtons {
public:
    PictureButtons();
    // Creates the buttons as children of `parent` in the order given, which
    // is the tab order's.
    HWND create(HWND parent, HINSTANCE instance, int id, const wchar_t* caption);
    void createTooltip(HWND parent, HINSTANCE instance);
    void setFont(HFONT font);
    // Draws one of the buttons (WM_DRAWITEM).
    void draw(const DRAWITEMSTRUCT& item) const;
    // The tooltip shows only while Button7 can be pressed.
    void setTooltipActive(bool active);

private:
    const Picture* pictureFor(int id) const;

    Picture copy_;
    Picture erase_;
    Picture close_;
    std::vector<HWND> buttons_;
    HWND tooltip_ = nullptr;
    HFONT font_ = nullptr;
};

} // namespace fennotra::win32
