// The picture buttons: their pictures, their drawing and Button7's tooltip.
#include "ui/win32/picture_buttons.h"

#include "ui/shared/texts.h"
#include "ui/win32/control_ids.h"

#include <commctrl.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <uxtheme.h>
#include <vssym32.h>

namespace fennotra::win32 {

namespace xpms {
#include "ui/pictures/close.xpm"
#include "ui/pictures/copy.xpm"
#include "ui/pictures/delete.xpm"
} // namespace xpms

namespace {

// Premultiplied BGRA, as AlphaBlend takes it.
std::uint32_t pixelColour(const char* colour) {
    // The colour text is searched for "#", so what stands before it does not matter. "c #FF8000"
    // gives red 0xFF, green 0x80 and blue 0, packed as 0xFFFF8000. Full alpha means that the parts
    // need no premultiplying.
    const char* hash = std::strchr(colour, '#');
    if (!hash)
        return 0; // "None": transparent
    unsigned red = 0, green = 0, blue = 0;
    std::sscanf(hash + 1, "%2x%2x%2x", &red, &green, &blue);
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

// Reads the header, then the palette, then the rows, all by position in the array. A header of "16
// 16 3 1" means three colour lines in xpm[1] to xpm[3], with the first row at xpm[4].
std::vector<std::uint32_t> decodeXpm(const char* const* xpm) {
    int width = 0, height = 0, colours = 0, perPixel = 0;
    std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel);
    std::map<std::string, std::uint32_t> palette;
    for (int i = 1; i <= colours; ++i) {
        const std::string line = xpm[i];
        // The first perPixel characters are the key, which may well be a space, so the line is cut
        // by position and not split into words.
        palette[line.substr(0, perPixel)] = pixelColour(line.c_str() + perPixel);
    }
    // Filled with 0, which is transparent, so a picture smaller than kSize leaves a clear rest. A
    // larger one is cut off by the two limits below.
    std::vector<std::uint32_t> pixels(Picture::kSize * Picture::kSize, 0);
    for (int y = 0; y < std::min(height, Picture::kSize); ++y) {
        const std::string row = xpm[1 + colours + y];
        // Each pixel takes perPixel characters: with 2 of them, x = 3 reads characters 6 and 7. A
        // code missing from the palette gets a new entry of 0 and comes out transparent.
        for (int x = 0; x < std::min(width, Picture::kSize); ++x)
            pixels[y * Picture::kSize + x] = palette[row.substr(x * perPixel, perPixel)];
    }
    return pixels;
}

} // namespace

Picture::Picture(const char* const* xpm, fennotra::pictures::Subject subject, int size)
    : size_(size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    // The pixel arrays hold the top row first, while a positive height would mean bottom row first
    // and turn the picture upside down.
    info.bmiHeader.biHeight = -size; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (bitmap_ && bits) {
        // The drawn XPM is used at its own size, without scaling; other sizes come from render.
        // The copy takes its length from the array, so render must return no more than size * size
        // pixels. Rows of 32-bit pixels need no padding, so one copy is enough.
        const std::vector<std::uint32_t> pixels =
            size == kSize ? decodeXpm(xpm) : fennotra::pictures::render(subject, size);
        std::memcpy(bits, pixels.data(), pixels.size() * sizeof(std::uint32_t));
    }
}

void Picture::draw(HDC dc, int left, int top) const {
    // Declared before the selection, so it is destroyed after it: the bitmap's selection ends
    // while the DC still exists.
    OwnedDc source(CreateCompatibleDC(dc));
    SelectedObject selected(source.get(), bitmap_.get());
    BLENDFUNCTION blend{};
    blend.BlendOp = AC_SRC_OVER;
    // 255 leaves the transparency entirely to each pixel's own alpha.
    blend.SourceConstantAlpha = 255;
    blend.AlphaFormat = AC_SRC_ALPHA;
    AlphaBlend(dc, left, top, size_, size_, source.get(), 0, 0, size_, size_, blend);
}

// Starts with the pictures for 96 dpi, so they can be drawn before setDpi is called.
PictureButtons::PictureButtons()
    : copy_(xpms::copy_xpm, fennotra::pictures::Subject::copy, Picture::kSize),
      erase_(xpms::delete_xpm, fennotra::pictures::Subject::erase, Picture::kSize),
      close_(xpms::close_xpm, fennotra::pictures::Subject::close, Picture::kSize) {}

void PictureButtons::setDpi(int dpi) {
    // The designed sizes are for 96 dpi and MulDiv rounds to the nearest pixel: at 120 dpi the gap
    // of 4 becomes 5 and the padding of 6 becomes 8 (7.5 rounded up).
    const int size = MulDiv(Picture::kSize, dpi, 96);
    gap_ = MulDiv(4, dpi, 96);
    padding_ = MulDiv(6, dpi, 96);
    // The three pictures share one size, so copy_ stands for all. Gap and padding are set before
    // this return, as they need their values even when the pictures already fit.
    if (size == copy_.size())
        return;
    copy_ = Picture(xpms::copy_xpm, fennotra::pictures::Subject::copy, size);
    erase_ = Picture(xpms::delete_xpm, fennotra::pictures::Subject::erase, size);
    close_ = Picture(xpms::close_xpm, fennotra::pictures::Subject::close, size);
    for (HWND button : buttons_)
        InvalidateRect(button, nullptr, TRUE);
}

HWND PictureButtons::create(HWND parent, HINSTANCE instance, int id, const wchar_t* caption) {
    // BS_OWNERDRAW makes the parent receive WM_DRAWITEM, which it passes to draw. WS_TABSTOP lets
    // the dialog keys reach the button.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    // For a child window the menu parameter carries the control id, by which pictureFor later
    // finds the picture. A null result goes back to the caller to check.
    HWND button =
        CreateWindowExW(0, L"BUTTON", caption, style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    buttons_.push_back(button);
    return button;
}

// Half a second before it shows, two and a half on screen; only while the
// program is the active one (no TTS_ALWAYSTIP).
void PictureButtons::createTooltip(HWND parent, HINSTANCE instance) {
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent,
                               nullptr, instance, nullptr);
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // The tool is the button window itself, and the tooltip watches its
    // mouse messages on its own.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = parent;
    // With TTF_IDISHWND the id is a window handle, so the button must have been created already.
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(parent, kButton7));
    tool.lpszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(ui::kButton7Tooltip));
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(500, 0));
    SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(2500, 0));
}

void PictureButtons::setTooltipActive(bool active) {
    // Without a tooltip window there is nothing to switch; the buttons work all the same.
    if (tooltip_)
        SendMessageW(tooltip_, TTM_ACTIVATE, active, 0);
}

void PictureButtons::setFont(HFONT font) {
    // Kept for draw and neededWidth, but not owned: the caller must keep the font alive until it
    // sets another.
    font_ = font;
    for (HWND button : buttons_)
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Null means a button with a caption alone. Both neededWidth and draw then leave out the picture
// and the gap together, so measured and drawn widths agree.
const Picture* PictureButtons::pictureFor(int id) const {
    switch (id) {
    case kBitBtn2:
        return &copy_;
    case kBitBtn3:
        return &erase_;
    case kButton7:
        return &close_;
    default:
        return nullptr;
    }
}

namespace {

// The button's face in the system's visual style where one is active, else
// the classic raised push button.
void drawFace(const DRAWITEMSTRUCT& item) {
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    if (HTHEME theme = OpenThemeData(item.hwndItem, L"BUTTON")) {
        // Disabled comes before pressed, so a button that is both is drawn as disabled.
        const int state = disabled ? PBS_DISABLED : pushed ? PBS_PRESSED : PBS_NORMAL;
        // Where the style's button shape has see-through parts, such as rounded corners, the
        // parent's background is drawn first; otherwise old pixels would show there.
        if (IsThemeBackgroundPartiallyTransparent(theme, BP_PUSHBUTTON, state))
            DrawThemeParentBackground(item.hwndItem, item.hDC, const_cast<RECT*>(&item.rcItem));
        DrawThemeBackground(theme, item.hDC, BP_PUSHBUTTON, state, &item.rcItem, nullptr);
        CloseThemeData(theme);
        return;
    }
    RECT face = item.rcItem;
    DrawFrameControl(item.hDC, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
}

} // namespace

// Measured as draw() lays the caption out, prefix and all.
int PictureButtons::neededWidth(HWND button) const {
    wchar_t caption[128] = L"";
    const int length = GetWindowTextW(button, caption, 128);
    HDC dc = GetDC(button);
    if (!dc)
        return 0;
    RECT measured{};
    {
        // The inner block ends the font's selection before the DC is released below.
        SelectedObject font(dc,
                            font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, caption, length, &measured, DT_SINGLELINE | DT_CALCRECT);
    }
    ReleaseDC(button, dc);
    const Picture* picture = pictureFor(GetDlgCtrlID(button));
    // A caption of 60 with a picture of 16, a gap of 4 and a padding of 6 needs 60 + 20 + 12 = 92
    // pixels; without a picture it needs 72.
    return (measured.right - measured.left) + (picture ? picture->size() + gap_ : 0) + 2 * padding_;
}

void PictureButtons::draw(const DRAWITEMSTRUCT& item) const {
    drawFace(item);
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    wchar_t caption[128] = L"";
    const int length = GetWindowTextW(item.hwndItem, caption, 128);
    SelectedObject font(item.hDC,
                        font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
    // While Windows hides the access keys, the "&" is still removed but no letter is underlined.
    // The same flag goes into measuring and drawing.
    const UINT prefix = (item.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;
    RECT measured{};
    DrawTextW(item.hDC, caption, length, &measured, DT_SINGLELINE | DT_CALCRECT | prefix);

    const RECT& area = item.rcItem;
    const Picture* picture = pictureFor(static_cast<int>(item.CtlID));
    const int pictureWidth = picture ? picture->size() + gap_ : 0;
    const int textWidth = measured.right - measured.left;
    // A pressed button moves its contents one pixel right and down; the face and the focus frame
    // stay.
    const int shift = pushed ? 1 : 0;
    // Picture, gap and caption are centred as one block. In an area from 0 to 100 with 16 + 4 for
    // the picture and 50 for the text, it starts at (100 - 20 - 50) / 2 = 15 and the text runs
    // from 35 to 85.
    int left = area.left + (area.right - area.left - pictureWidth - textWidth) / 2 + shift;
    const int middle = (area.top + area.bottom) / 2 + shift;
    // A disabled button shows no picture: its embossed form would be made of
    // pure black pixels, and none of the pictures has one.
    if (picture && !disabled)
        picture->draw(item.hDC, left, middle - picture->size() / 2);
    // Applies to a disabled button too: the picture's room stays empty, so the caption does not
    // jump when the state changes.
    left += pictureWidth;

    RECT text = {left, area.top + shift, left + textWidth, area.bottom + shift};
    // Otherwise the text would be drawn on a box in the background colour, covering the face.
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    DrawTextW(item.hDC, caption, length, &text, DT_SINGLELINE | DT_VCENTER | prefix);

    // Windows sets ODS_NOFOCUSRECT while focus marks are hidden, for instance until the keyboard
    // is used.
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT focus = area;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(item.hDC, &focus);
    }
}

} // namespace fennotra::win32
