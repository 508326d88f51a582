// The entry list's accessible object: the list and its rows.
#include "ui/win32/list_accessible.h"

#include "ui/win32/entry_list.h"

#include <algorithm>
#include <climits>
#include <string>

namespace fennotra::win32 {

namespace {

constexpr HRESULT kGone = RPC_E_DISCONNECTED;

// VariantInit does not free earlier contents, which suits answers that come in uninitialised.
void setId(VARIANT* out, long id) {
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = id;
}

// The overloads let `begin` and `noAnswer` empty a mixed set of answers: VT_EMPTY here, 0 for a
// long, null for a pointer.
void empty(VARIANT* answer) {
    VariantInit(answer);
}

void empty(long* answer) {
    *answer = 0;
}

// A BSTR is itself a pointer, so strings are emptied here as well as interfaces.
template <typename Pointer> void empty(Pointer** answer) {
    *answer = nullptr;
}

} // namespace

// Both pointers are borrowed. They hold until `disconnect`, which the list box's procedure calls
// while the window is being destroyed.
ListAccessible::ListAccessible(HWND listBox, const EntryList* list)
    : listBox_(listBox), list_(list) {}

void ListAccessible::disconnect() {
    list_ = nullptr;
    listBox_ = nullptr;
}

// Read afresh at each call, so ids are checked against the entries of the moment. At most LONG_MAX
// - 1 rows are counted, so that row + 1 still fits in a long.
long ListAccessible::rowCount() const {
    // Child ids are longs; a list longer than that shows its first rows.
    return list_ ? static_cast<long>(std::min<std::size_t>(list_->count(), LONG_MAX - 1)) : 0;
}

// All pointers are checked before the first is written to, and the answers are emptied even when
// the list is gone. With no answers the check passes.
template <typename... Answers> HRESULT ListAccessible::begin(Answers*... answers) const {
    if ((!answers || ...))
        return E_POINTER;
    (empty(answers), ...);
    return list_ ? S_OK : kGone;
}

// With 3 rows, ids 0 to 3 pass and 4 is refused. After S_OK the caller may use `list_` and take id
// - 1 as a row; on a failure `id` is left unwritten.
template <typename... Answers>
HRESULT ListAccessible::begin(const VARIANT& child, long* id, Answers*... answers) const {
    const HRESULT status = begin(answers...);
    if (status != S_OK)
        return status;
    if (child.vt != VT_I4 || child.lVal < 0 || child.lVal > rowCount())
        return E_INVALIDARG;
    *id = child.lVal;
    return S_OK;
}

// Unlike `begin`, this accepts null answers and skips them; the child is not checked either.
template <typename... Answers> HRESULT ListAccessible::noAnswer(Answers*... answers) const {
    ((answers ? empty(answers) : void()), ...);
    return list_ ? DISP_E_MEMBERNOTFOUND : kGone;
}

// The class has a single chain of bases, so one pointer serves for all three interfaces. The
// caller receives a reference of its own.
HRESULT ListAccessible::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IAccessible)) {
        *object = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ListAccessible::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
}

// The count is kept in a local because the object may no longer exist when it is returned. The
// destructor is private, so objects must come from `new` and end here.
ULONG ListAccessible::Release() {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT ListAccessible::GetTypeInfoCount(UINT* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ListAccessible::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT ListAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT ListAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                               UINT*) {
    return E_NOTIMPL;
}

HRESULT ListAccessible::get_accParent(IDispatch** parent) {
    if (const HRESULT status = begin(parent); status != S_OK)
        return status;
    // The list box's window object, as the system's proxy would give.
    return AccessibleObjectFromWindow(listBox_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                      reinterpret_cast<void**>(parent));
}

HRESULT ListAccessible::get_accChildCount(long* count) {
    if (const HRESULT status = begin(count); status != S_OK)
        return status;
    *count = rowCount();
    return S_OK;
}

// S_FALSE with a null object tells the client to ask this object about the row, passing the child
// id.
HRESULT ListAccessible::get_accChild(VARIANT child, IDispatch** object) {
    long id = 0;
    const HRESULT status = begin(child, &id, object);
    // Rows are simple elements: the list answers for them.
    return status == S_OK ? S_FALSE : status;
}

HRESULT ListAccessible::get_accName(VARIANT child, BSTR* name) {
    long id = 0;
    if (const HRESULT status = begin(child, &id, name); status != S_OK)
        return status;
    if (id == CHILDID_SELF)
        return S_FALSE; // the list has no caption of its own
    // Child 1 is row 0. The text is copied into a BSTR that the client must free.
    const std::u16string text = list_->at(static_cast<std::size_t>(id - 1));
    *name = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                              static_cast<UINT>(std::min<std::size_t>(text.size(), UINT_MAX)));
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT ListAccessible::get_accValue(VARIANT, BSTR* value) {
    return noAnswer(value);
}

HRESULT ListAccessible::get_accDescription(VARIANT, BSTR* description) {
    return noAnswer(description);
}

HRESULT ListAccessible::get_accRole(VARIANT child, VARIANT* role) {
    long id = 0;
    if (const HRESULT status = begin(child, &id, role); status != S_OK)
        return status;
    setId(role, id == CHILDID_SELF ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM);
    return S_OK;
}

// The flags are gathered from the list box at the time of the call; nothing is cached here.
HRESULT ListAccessible::get_accState(VARIANT child, VARIANT* state) {
    long id = 0;
    if (const HRESULT status = begin(child, &id, state); status != S_OK)
        return status;
    // GetFocus knows only the focus of the calling thread, so this comparison needs the list box's
    // own thread.
    const bool focused = GetFocus() == listBox_;
    long flags = 0;
    if (!IsWindowVisible(listBox_))
        flags |= STATE_SYSTEM_INVISIBLE;
    if (!IsWindowEnabled(listBox_))
        flags |= STATE_SYSTEM_UNAVAILABLE;
    if (id == CHILDID_SELF) {
        flags |= STATE_SYSTEM_FOCUSABLE | (focused ? STATE_SYSTEM_FOCUSED : 0);
    } else {
        const WPARAM row = static_cast<WPARAM>(id - 1);
        flags |= STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
        // With nothing selected the answer is LB_ERR, -1, which no row equals.
        if (SendMessageW(listBox_, LB_GETCURSEL, 0, 0) == static_cast<LRESULT>(row))
            flags |= STATE_SYSTEM_SELECTED;
        // The caret row is asked for separately from the selected one: the list can have a caret
        // without a selection.
        if (focused && SendMessageW(listBox_, LB_GETCARETINDEX, 0, 0) == static_cast<LRESULT>(row))
            flags |= STATE_SYSTEM_FOCUSED;
        RECT rowArea{}, client{}, shown{};
        GetClientRect(listBox_, &client);
        // A row counts as off screen when it has no rectangle or its rectangle misses the client
        // area entirely; a row only partly in view counts as visible.
        if (SendMessageW(listBox_, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rowArea)) ==
                LB_ERR ||
            !IntersectRect(&shown, &rowArea, &client))
            flags |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    }
    setId(state, flags);
    return S_OK;
}

HRESULT ListAccessible::get_accHelp(VARIANT, BSTR* help) {
    return noAnswer(help);
}

HRESULT ListAccessible::get_accHelpTopic(BSTR* file, VARIANT, long* topic) {
    return noAnswer(file, topic);
}

HRESULT ListAccessible::get_accKeyboardShortcut(VARIANT, BSTR* shortcut) {
    return noAnswer(shortcut);
}

HRESULT ListAccessible::get_accFocus(VARIANT* focus) {
    if (const HRESULT status = begin(focus); status != S_OK)
        return status;
    if (GetFocus() != listBox_)
        return S_FALSE; // VT_EMPTY: the focus is elsewhere
    const LRESULT caret = SendMessageW(listBox_, LB_GETCARETINDEX, 0, 0);
    // In an empty list no caret index passes the check, so the focus is reported on the list
    // itself.
    setId(focus, caret >= 0 && caret < rowCount() ? static_cast<long>(caret) + 1 : CHILDID_SELF);
    return S_OK;
}

HRESULT ListAccessible::get_accSelection(VARIANT* selection) {
    if (const HRESULT status = begin(selection); status != S_OK)
        return status;
    const LRESULT selected = SendMessageW(listBox_, LB_GETCURSEL, 0, 0);
    // No selection gives S_FALSE, with the answer left at VT_EMPTY by `begin`.
    if (selected < 0 || selected >= rowCount())
        return S_FALSE;
    setId(selection, static_cast<long>(selected) + 1);
    return S_OK;
}

HRESULT ListAccessible::get_accDefaultAction(VARIANT, BSTR* action) {
    return noAnswer(action);
}

// Focus and a single selection, as the keyboard would make them.
HRESULT ListAccessible::accSelect(long flags, VARIANT child) {
    long id = 0;
    if (const HRESULT status = begin(child, &id); status != S_OK)
        return status;
    // Flags for extending, adding or removing a selection are refused before anything has changed,
    // since the list box holds one selection.
    if (flags & ~(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION))
        return E_INVALIDARG;
    if (flags & SELFLAG_TAKEFOCUS)
        SetFocus(listBox_);
    // LB_SETCURSEL sends the parent no LBN_SELCHANGE. A request to select the list itself is
    // passed over and still answered with S_OK.
    if ((flags & SELFLAG_TAKESELECTION) && id != CHILDID_SELF)
        SendMessageW(listBox_, LB_SETCURSEL, static_cast<WPARAM>(id - 1), 0);
    return S_OK;
}

HRESULT ListAccessible::accLocation(long* left, long* top, long* width, long* height,
                                    VARIANT child) {
    long id = 0;
    if (const HRESULT status = begin(child, &id, left, top, width, height); status != S_OK)
        return status;
    RECT area{};
    if (id == CHILDID_SELF) {
        GetClientRect(listBox_, &area);
    } else if (SendMessageW(listBox_, LB_GETITEMRECT, static_cast<WPARAM>(id - 1),
                            reinterpret_cast<LPARAM>(&area)) == LB_ERR) {
        // The four answers are still the zeros that `begin` put there.
        return S_FALSE;
    }
    // Both corners go from client to screen coordinates in one call, before the width and height
    // are taken from them.
    MapWindowPoints(listBox_, nullptr, reinterpret_cast<POINT*>(&area), 2);
    *left = area.left;
    *top = area.top;
    *width = area.right - area.left;
    *height = area.bottom - area.top;
    return S_OK;
}

HRESULT ListAccessible::accNavigate(long direction, VARIANT start, VARIANT* end) {
    long id = 0;
    if (const HRESULT status = begin(start, &id, end); status != S_OK)
        return status;
    const long count = rowCount();
    // 0 stands for nowhere to go and ends in S_FALSE; directions not handled below leave it so.
    long to = 0;
    if (id == CHILDID_SELF) {
        if (direction == NAVDIR_FIRSTCHILD)
            to = count > 0 ? 1 : 0;
        else if (direction == NAVDIR_LASTCHILD)
            to = count;
    } else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) {
        // With 3 rows, next from 2 gives 3 and next from 3 gives 0; previous from 1 also gives 0,
        // so moves never wrap round or end on the list itself.
        to = id < count ? id + 1 : 0;
    } else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) {
        to = id - 1;
    }
    if (to <= 0)
        return S_FALSE;
    setId(end, to);
    return S_OK;
}

HRESULT ListAccessible::accHitTest(long x, long y, VARIANT* child) {
    if (const HRESULT status = begin(child); status != S_OK)
        return status;
    POINT at = {x, y};
    ScreenToClient(listBox_, &at);
    RECT client{};
    GetClientRect(listBox_, &client);
    // Past this check at.y is not negative, so the division below cannot yield a row above the top
    // one.
    if (!PtInRect(&client, at))
        return S_FALSE;
    // Rows have one height: the row under the point follows from the top row.
    const LRESULT topRow = SendMessageW(listBox_, LB_GETTOPINDEX, 0, 0);
    const LRESULT rowHeight = SendMessageW(listBox_, LB_GETITEMHEIGHT, 0, 0);
    long id = CHILDID_SELF;
    if (topRow >= 0 && rowHeight > 0) {
        // With top row 10, a row height of 13 and at.y 30, this is 10 + 2 = row 12, child 13. A
        // point below the last row keeps the list's own id.
        const LRESULT row = topRow + at.y / rowHeight;
        if (row < rowCount())
            id = static_cast<long>(row) + 1;
    }
    setId(child, id);
    return S_OK;
}

// With no answer to empty, only the status is left: no such member while attached, disconnected
// afterwards.
HRESULT ListAccessible::accDoDefaultAction(VARIANT) {
    return noAnswer();
}

HRESULT ListAccessible::put_accName(VARIANT, BSTR) {
    return E_NOTIMPL;
}

HRESULT ListAccessible::put_accValue(VARIANT, BSTR) {
    return E_NOTIMPL;
}

} // namespace fennotra::win32
