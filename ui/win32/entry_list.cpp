// ListBox1: the no-data list box and the entries it shows.
#include "ui/win32/entry_list.h"

#include "text/wide.h"
#include "ui/shared/error_line_colour.h"
#include "ui/win32/control_ids.h"
#include "ui/win32/handles.h"
#include "ui/win32/list_accessible.h"

#include <algorithm>
#include <climits>
#include <commctrl.h>
#include <stdexcept>

namespace fennotra::win32 {

namespace {

using text::wide;

// A COLORREF packs its channels as 0x00BBGGRR, so they are taken apart and put together again with
// the macros rather than passed on as one number.
COLORREF errorColourOn(COLORREF background) {
    const ui::Rgb red = ui::errorLineColourOn(
        {GetRValue(background), GetGValue(background), GetBValue(background)});
    return RGB(red.red, red.green, red.blue);
}

// Returns null for a null font or one whose description cannot be read; `draw` then keeps the font
// already in the device context. The caller owns the new font.
HFONT boldVariant(HFONT font) {
    LOGFONTW shape{};
    if (!font || GetObjectW(font, sizeof(shape), &shape) == 0)
        return nullptr;
    // Only the weight changes; face and height are copied, because the row height is measured from
    // the regular font.
    shape.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&shape);
}

} // namespace

HWND EntryList::create(HWND parent, HINSTANCE instance) {
    // No sorting, one selection, no horizontal scrolling: long lines are cut
    // at the right edge. No integral height, so the list fills its space.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NODATA |
                        LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT;
    // The list box starts with no size, so the owner must place it. For a child window the menu
    // argument carries the control's id.
    hwnd_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"", style, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListBox1)), instance,
                            nullptr);
    // The subclass keeps a bare pointer to this object, so the object must stay alive and in place
    // until WM_NCDESTROY removes the subclass.
    if (hwnd_)
        SetWindowSubclass(hwnd_, &EntryList::listBoxProc, 0, reinterpret_cast<DWORD_PTR>(this));
    return hwnd_;
}

// The list box's own procedure with the accessible object added: the
// system's proxy would name no row, since the list box holds no strings.
LRESULT CALLBACK EntryList::listBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR self) {
    auto* list = reinterpret_cast<EntryList*>(self);
    // OBJID_CLIENT is negative, and in a 64-bit process lParam may arrive without its sign
    // extended. Cutting it to a LONG makes the comparison hold either way.
    if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
        if (!list->accessible_)
            list->accessible_ = new ListAccessible(hwnd, list);
        return LresultFromObject(__uuidof(IAccessible), wParam, list->accessible_);
    }
    // Clients may still hold references after the window has gone. The object is therefore
    // disconnected before the list gives up its own reference, and theirs then reach no dead
    // window or list.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, &EntryList::listBoxProc, 0);
        if (list->accessible_) {
            list->accessible_->disconnect();
            list->accessible_->Release();
            list->accessible_ = nullptr;
        }
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

std::size_t EntryList::count() const {
    return entries_.size();
}

std::u16string EntryList::at(std::size_t index) const {
    return entries_.at(index);
}

// The entry changes before the row is invalidated, so the later paint reads the new text.
void EntryList::replace(std::size_t index, const runs::EntryResult& result) {
    entries_.replace(index, result);
    RECT row;
    if (SendMessageW(hwnd_, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&row)) != LB_ERR)
        InvalidateRect(hwnd_, &row, TRUE);
}

void EntryList::replaceAll(listfile::EntryList entries) {
    // Painting stays off while the list box's count and the entries disagree; each way out below
    // turns it on again and invalidates the whole list.
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
    const LRESULT set = SendMessageW(hwnd_, LB_SETCOUNT, entries.size(), 0);
    // The reset has already emptied the list box, so the entries are emptied to match before the
    // throw. The previous entries are not restored.
    if (set == LB_ERR || set == LB_ERRSPACE) {
        SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(hwnd_, nullptr, TRUE);
        entries_.replaceAll(listfile::EntryList());
        throw std::runtime_error("Unable to insert a line");
    }
    entries_.replaceAll(std::move(entries));
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

std::optional<std::size_t> EntryList::selection() const {
    const LRESULT selected = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR || static_cast<std::size_t>(selected) >= entries_.size())
        return std::nullopt;
    return static_cast<std::size_t>(selected);
}

// The list box does not take over the font: the caller must keep it alive while the list uses it.
void EntryList::setFont(HFONT font) {
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    boldFont_.reset(boldVariant(font));
    OwnedDc dc(CreateCompatibleDC(nullptr));
    // Declared after the device context, so it is destroyed first and the font is out of the
    // context before that is deleted.
    SelectedObject selected(dc.get(), font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    // If the metrics cannot be read they stay zero, and the row height becomes 1.
    rowHeight_ = std::max<int>(1, metrics.tmHeight);
    SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, rowHeight_);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void EntryList::draw(const DRAWITEMSTRUCT& item) const {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // An item id of -1 means an empty list that has the focus: only the background and the focus
    // mark are drawn.
    if (item.itemID != static_cast<UINT>(-1) && item.itemID < entries_.size()) {
        const std::u16string text = entries_.at(item.itemID);
        const bool error = entries_.failed(item.itemID);
        COLORREF colour = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        if (error && !selected)
            colour = errorColourOn(GetSysColor(COLOR_WINDOW));
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, colour);
        // Without a bold variant the current font is selected again, which changes nothing. The
        // previous font returns at the end of the block, so a failed row does not make the next
        // one bold.
        SelectedObject font(item.hDC, error && boldFont_ ? boldFont_.get()
                                                         : GetCurrentObject(item.hDC, OBJ_FONT));
        RECT textArea = item.rcItem;
        textArea.left += 2;
        DrawTextW(item.hDC, wide(text),
                  static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX)), &textArea,
                  DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    }
    // The focus mark is drawn by inverting pixels, so it comes last, over the finished row.
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT))
        DrawFocusRect(item.hDC, &item.rcItem);
}

// The result is the full length even when the copy was cut. With 8 characters and a capacity of 5,
// 4 are copied, the zero goes to buffer[4] and 8 is returned. A null buffer or a capacity of 0
// only asks for the length.
LRESULT EntryList::copyText(std::size_t index, wchar_t* buffer, int capacity) const {
    if (index >= entries_.size())
        return -1;
    const std::u16string text = entries_.at(index);
    if (buffer && capacity > 0) {
        const std::size_t copied = std::min<std::size_t>(text.size(), capacity - 1);
        std::copy_n(text.data(), copied, reinterpret_cast<char16_t*>(buffer));
        buffer[copied] = L'\0';
    }
    return static_cast<LRESULT>(text.size());
}

} // namespace fennotra::win32
