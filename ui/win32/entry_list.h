// ListBox1: the entry list. The list box stores no rows (a no-data,
// owner-drawn list box); the entries live here and only the rows on screen
// are drawn, so a million entries load and scroll at once. Every use of the
// entry container is in this class. The rows reach screen readers through
// an accessible object of the list's own (list_accessible.h).
#pragma once

#include "listfile/listfile.h"
#include "runs/entry_result.h"
#include "ui/shared/entry_rows.h"
#include "ui/win32/handles.h"

#include <cstddef>
#include <optional>
#include <string>
#include <windows.h>

namespace fennotra::win32 {

class ListAccessible;

class EntryList {
public:
    EntryList() = default;
    EntryList(const EntryList&) = delete;
    EntryList& operator=(const EntryList&) = delete;

    HWND create(HWND parent, HINSTANCE instance);
    HWND handle() const { return hwnd_; }

    std::size_t count() const;
    std::u16string at(std::size_t index) const;
    // The row shows the result's line; repaints that row alone, the
    // selection stays where it is.
    void replace(std::size_t index, const runs::EntryResult& result);
    // Empties the list and fills it anew, painted once; selection and scroll
    // position start afresh. Throws when the list box refuses the count.
    void replaceAll(listfile::EntryList entries);

    // The row height follows the font (the list box's standard style).
    void setFont(HFONT font);
    int rowHeight() const { return rowHeight_; }
    // The selected row, if any.
    std::optional<std::size_t> selection() const;
    // A row that tells of a failure is drawn in the shared red
    // (ui/shared/error_line_colour.h) and bold; its text stays.
    void draw(const DRAWITEMSTRUCT& item) const;
    // Copies row `index` into `buffer` (cut to `capacity`, zero-ended) and
    // returns its full length, or -1 for a row that does not exist.
    LRESULT copyText(std::size_t index, wchar_t* buffer, int capacity) const;

private:
    static LRESULT CALLBACK listBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR self);

    HWND hwnd_ = nullptr;
    // Served to accessibility clients; made at the first request, ended with
    // the list box.
    ListAccessible* accessible_ = nullptr;
    int rowHeight_ = 13;
    OwnedFont boldFont_;
    ui::EntryRows entries_;
};

} // namespace fennotra::win32
