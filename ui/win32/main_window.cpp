// The main window: its class, its message handlers and the runs' view of it.
#include "ui/win32/main_window.h"

#include "text/wide.h"
#include "ui/shared/texts.h"
#include "ui/win32/control_ids.h"
#include "ui/win32/dialogs.h"

#include <commctrl.h>
#include <shellapi.h>
#include <stdexcept>
#include <utility>
#include <windowsx.h>

namespace fennotra::win32 {

namespace {

using text::wide;

// Both private messages put work off until the handler that posted them has returned. OnCommand
// posts this one with the button's id and it comes back to OnClick; kLoadDroppedMessage follows a
// file drop and leads to the load. They are posted to hwnd_ itself, so the numbers need to be
// distinct within this window class alone.
constexpr UINT kClickMessage = WM_APP + 1;
constexpr UINT kLoadDroppedMessage = WM_APP + 2;
// The dpi of the window's monitor; before Windows 10 the system-wide value.
int dpiOf(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up by name at run time, because a direct import would keep the program from starting
    // where user32 lacks the function. The static keeps the result, null included, so the lookup
    // is done once.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow)
        return static_cast<int>(getDpiForWindow(hwnd));
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The outer size of a window with the given client size at `dpi`.
SIZE outerSize(HWND hwnd, int width, int height, int dpi) {
    // Starts from the client area at the origin; the adjust call pushes the edges outwards, so
    // left and top usually turn negative. With 8 pixel borders and a 31 pixel top, a 400 x 300
    // client becomes {-8, -31, 408, 308}, which gives 416 x 339.
    RECT rect = {0, 0, width, height};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    // The fallback takes no dpi and uses the system-wide frame sizes, which matches dpiOf's own
    // fallback. FALSE says that the window has no menu bar.
    if (adjustForDpi)
        adjustForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void place(HWND control, const ui::Box& box) {
    MoveWindow(control, box.left, box.top, box.width, box.height, TRUE);
}

// RECT wants edges, not sizes, with right and bottom just outside the box: left 10 and width 100
// give right 110.
RECT toRect(const ui::Box& box) {
    return {box.left, box.top, box.left + box.width, box.top + box.height};
}

// Ctrl+C and Ctrl+S anywhere in the window, as the context menu shows them.
HACCEL createListKeys() {
    // FVIRTKEY makes 'C' and 'S' key codes, not characters, so the shortcuts work whatever the
    // state of Caps Lock. A hit reaches OnCommand as WM_COMMAND with the id given here.
    ACCEL keys[] = {
        {FCONTROL | FVIRTKEY, 'C', kCopyLine},
        {FCONTROL | FVIRTKEY, 'S', kSaveList},
    };
    return CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

// Closes the clipboard on every way out.
class OpenedClipboard {
public:
    // Makes up to 20 attempts with 10 ms after each failure, so it blocks the calling thread for
    // roughly 200 ms at worst. It does not throw: the caller must ask opened() before using the
    // clipboard.
    explicit OpenedClipboard(HWND owner) {
        // Another program may hold it for a moment.
        for (int attempt = 0; attempt < 20 && !opened_; ++attempt) {
            opened_ = OpenClipboard(owner) != FALSE;
            if (!opened_)
                Sleep(10);
        }
    }
    ~OpenedClipboard() {
        if (opened_)
            CloseClipboard();
    }
    // A copy would close the clipboard a second time.
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool opened() const { return opened_; }

private:
    bool opened_ = false;
};

// The text as the clipboard's Unicode text.
void putTextOnClipboard(HWND owner, const std::u16string& text) {
    // The clipboard format ends at a zero character, so room for it is counted: "abc" takes (3 +
    // 1) * 2 = 8 bytes.
    const SIZE_T bytes = (text.size() + 1) * sizeof(char16_t);
    // SetClipboardData requires movable memory, which has to be locked to get a pointer and
    // unlocked before it is handed over.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory)
        throw std::runtime_error("Not enough memory to copy the lines");
    auto* target = static_cast<char16_t*>(GlobalLock(memory));
    std::copy_n(text.c_str(), text.size() + 1, target);
    GlobalUnlock(memory);
    // Opened after the text is ready, so other programs are kept from the clipboard as briefly as
    // possible.
    OpenedClipboard clipboard(owner);
    // The order matters: emptying makes this window the clipboard's owner, and setting the data
    // needs that. Once SetClipboardData succeeds the system owns the memory, so it is freed here
    // on the failure paths alone; the clipboard is closed by the destructor either way.
    if (!clipboard.opened() || !EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory)) {
        GlobalFree(memory);
        throw std::runtime_error("Cannot put the lines on the clipboard");
    }
}

// Indexed by the numeric value of ui::ListCommand, so the ids must stay in the order of that
// enumeration. A new command needs its id here and its place in the checks of OnCommand and
// OnListCommand.
constexpr int kListMenuIds[] = {kCopyLine, kCopyAllLines, kSaveList};

int menuIdOf(ui::ListCommand command) {
    return kListMenuIds[static_cast<int>(command)];
}

bool registerWindowClass(HINSTANCE instance, WNDPROC windowProc) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // The panels' bevels are drawn by the window: repaint all on resize.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour may stand in for a brush if 1 is added to its index; Windows then fills the
    // background in that colour and nothing has to be freed.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    // A class already registered by an earlier call counts as success, so create can be called
    // more than once in a process.
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

// The wake event is auto-reset (the first FALSE) and starts unset (the second). No window exists
// yet: create makes it and passes this object along.
MainWindow::MainWindow(HINSTANCE instance)
    : instance_(instance), wakeEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      entryTextForTestsMessage_(RegisterWindowMessageW(kEntryTextForTestsMessage)),
      listKeys_(createListKeys()) {}

// Destroying the window here, in the body, matters: the messages it sends still reach
// handleMessage, and the members are alive until the body ends. hwnd_ is null if the window has
// already gone, as WM_NCDESTROY clears it.
MainWindow::~MainWindow() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

std::unique_ptr<MainWindow> MainWindow::create(HINSTANCE instance) {
    if (!registerWindowClass(instance, &MainWindow::windowProc))
        return nullptr;
    // The pointer handed to CreateWindowExW comes back in WM_NCCREATE, and WM_CREATE runs OnCreate
    // before the call returns. The object must therefore be complete by now and must not move
    // afterwards; it stays at its heap address.
    std::unique_ptr<MainWindow> window(new MainWindow(instance));
    // Made at the system's default place first, to learn its monitor.
    HWND hwnd =
        CreateWindowExW(0, kWindowClass, wide(ui::kWindowCaption),
                        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, window.get());
    // Also the way out when OnCreate fails: its -1 makes Windows destroy the window and return
    // null. hwnd_ has been cleared by then, so the destructor does not destroy it again.
    if (!hwnd)
        return nullptr;
    window->placeCentred();
    return window;
}

// Relies on dpi_, which OnCreate has set during CreateWindowExW. The new size arrives as WM_SIZE
// and lays out the controls once more.
void MainWindow::placeCentred() {
    const ui::Size client = ui::designedClient(dpi_);
    const SIZE outer = outerSize(hwnd_, client.width, client.height, dpi_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
    // The work area leaves out the taskbar and is in screen coordinates, so left and top need not
    // be zero on a second monitor.
    const RECT& work = monitor.rcWork;
    const ui::Point at =
        ui::centredIn({work.left, work.top, work.right - work.left, work.bottom - work.top},
                      {outer.cx, outer.cy});
    SetWindowPos(hwnd_, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::show(int launcherShow) {
    // Other requests, a hidden start included, fall back to a normal window.
    int show = SW_SHOWNORMAL;
    if (launcherShow == SW_SHOWMAXIMIZED || launcherShow == SW_SHOWMINNOACTIVE)
        show = launcherShow;
    ShowWindow(hwnd_, show);
    UpdateWindow(hwnd_);
}

// The scratch program's window procedure: the window's state comes from its
// user data, each message goes to a small handler.
LRESULT CALLBACK MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the object given to CreateWindowExW. hwnd_ is set here because the
    // handlers run before that call returns and already use it.
    if (message == WM_NCCREATE) {
        auto* window =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        window->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages, WM_GETMINMAXINFO for one, come before WM_NCCREATE, when no object is attached
    // yet.
    if (!window)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // The last message a window gets. Unhooking the object here keeps later code from using a dead
    // handle: handleWindowKeys, closeWindow and the destructor test hwnd_ for null.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        window->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return window->handleMessage(message, wParam, lParam);
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // 0 lets the creation go on, while -1 makes Windows destroy the window.
        return OnCreate() ? 0 : -1;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case kClickMessage:
        OnClick(static_cast<int>(wParam));
        return 0;
    case WM_CONTEXTMENU:
        OnContextMenu(reinterpret_cast<HWND>(wParam), lParam);
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case kLoadDroppedMessage:
        // Runs after the drop message itself is done, with the names that OnDropFiles gave to
        // drop_. It ends with afterHandler like the other actions, in case a quit request was put
        // aside meanwhile.
        drop_.loadDropped();
        afterHandler();
        return 0;
    case WM_DRAWITEM:
        OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = ListBox1.rowHeight();
        return TRUE;
    case WM_SETCURSOR:
        // TRUE stops further cursor handling. The controls' default handling asks their parent
        // first, so the wait cursor covers them as well.
        if (OnSetCursor(LOWORD(lParam)))
            return TRUE;
        break;
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam));
        return 0;
    // Focus given to the window itself is passed on to a control, since the keyboard needs one to
    // act on.
    case WM_SETFOCUS:
        OnActivate(WA_ACTIVE);
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED:
        OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    default:
        // The number is assigned at run time, so it cannot be a case label. Zero means that
        // registering failed, and without the second test WM_NULL, which is 0, would match it.
        if (message == entryTextForTestsMessage_ && entryTextForTestsMessage_ != 0)
            return ListBox1.copyText(wParam, reinterpret_cast<wchar_t*>(lParam),
                                     kEntryTextCapacity);
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Created in the tab order: Button7, ListBox1, BitBtn1, BitBtn2, BitBtn3.
// The panels are drawn by the window; their controls sit inside them.
bool MainWindow::OnCreate() {
    // Comes first, as applyDpi below scales everything by it.
    dpi_ = dpiOf(hwnd_);
    Button7 = buttons_.create(hwnd_, instance_, kButton7, wide(ui::kButton7Caption));
    ListBox1.create(hwnd_, instance_);
    BitBtn1 = buttons_.create(hwnd_, instance_, kBitBtn1, wide(ui::kBitBtn1Caption));
    BitBtn2 = buttons_.create(hwnd_, instance_, kBitBtn2, wide(ui::kBitBtn2Caption));
    BitBtn3 = buttons_.create(hwnd_, instance_, kBitBtn3, wide(ui::kBitBtn3Caption));
    // SS_NOPREFIX shows an "&" in the caption as it is instead of underlining the next letter.
    // Like the buttons, the label is made with no size; OnSize gives it its place.
    Label1 = CreateWindowExW(
        0, L"STATIC", wide(ui::kNoListCaption), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0,
        0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabel1)), instance_, nullptr);
    ProgressBar1.create(hwnd_, instance_);
    // Must follow the creation of Button7, which it looks up by id.
    buttons_.createTooltip(hwnd_, instance_);
    if (!Button7 || !ListBox1.handle() || !BitBtn1 || !BitBtn2 || !BitBtn3 || !Label1)
        return false;
    DragAcceptFiles(hwnd_, TRUE);
    // Last, because it sends the font to the controls, measures them and places them, so they must
    // all exist.
    applyDpi();
    return true;
}

// The font, the list's rows and (through WM_SIZE) every control follow the dpi;
// so do the pictures.
void MainWindow::applyDpi() {
    // The controls get the bare handle and do not own it; font_ keeps the font alive for as long
    // as they use it.
    font_.reset(CreateFontW(ui::fontHeight(dpi_), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma"));
    buttons_.setFont(font_.get());
    buttons_.setDpi(dpi_);
    ListBox1.setFont(font_.get());
    SendMessageW(Label1, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    // Measured after the font, gap and padding have been set, as the widths depend on all three.
    // The values feed layOut and minimumClient.
    measured_ = {buttons_.neededWidth(BitBtn1), buttons_.neededWidth(BitBtn2),
                 buttons_.neededWidth(BitBtn3), buttons_.neededWidth(Button7),
                 ListBox1.rowHeight()};
    RECT client{};
    GetClientRect(hwnd_, &client);
    // Called directly: a new dpi can change the layout while the client size stays the same, and
    // then no WM_SIZE would come.
    OnSize(client.right, client.bottom);
}

void MainWindow::OnSize(int width, int height) {
    if (width == 0 && height == 0)
        return; // minimised
    // Kept in a member because OnPaint draws the panels from it later, without laying out again.
    layout_ = ui::layOut({width, height}, dpi_, measured_);
    place(BitBtn1, layout_.chooseButton);
    place(BitBtn2, layout_.copyButton);
    place(BitBtn3, layout_.deleteButton);
    place(Label1, layout_.countCaption);
    place(ListBox1.handle(), layout_.list);
    place(Button7, layout_.closeButton);
    place(ProgressBar1.handle(), layout_.progressBar);
}

// The two panels: a raised outer bevel, one pixel wide.
void MainWindow::OnPaint() {
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
    // The window clips its children, so the edges cannot cover the controls.
    HDC dc = BeginPaint(hwnd_, &paint);
    for (const ui::Box& panel : {layout_.topPanel, layout_.bottomPanel}) {
        RECT edge = toRect(panel);
        DrawEdge(dc, &edge, BDR_RAISEDOUTER, BF_RECT);
    }
    EndPaint(hwnd_, &paint);
}

// A click is handled once the button has finished with its own mouse work.
void MainWindow::OnCommand(int id, UINT code) {
    // Comes from the shortcut keys; the context menu calls OnListCommand itself. The notification
    // code is not checked here, as accelerators send 1 and not BN_CLICKED.
    if (id == kCopyLine || id == kCopyAllLines || id == kSaveList) {
        OnListCommand(id);
        return;
    }
    const bool isButton = id == kBitBtn1 || id == kBitBtn2 || id == kBitBtn3 || id == kButton7;
    if (isButton && code == BN_CLICKED)
        PostMessageW(hwnd_, kClickMessage, static_cast<WPARAM>(id), 0);
}

void MainWindow::OnClick(int id) {
    HWND clicked = GetDlgItem(hwnd_, id);
    if (!clicked || !IsWindowEnabled(clicked))
        return; // queued before the buttons were disabled
    for (ui::WindowButton which : ui::kWindowButtons) {
        if (button(which) == clicked)
            logic_.click(which);
    }
    afterHandler();
}

void MainWindow::OnListCommand(int id) {
    for (ui::ListCommand command :
         {ui::ListCommand::CopyLine, ui::ListCommand::CopyAllLines, ui::ListCommand::SaveList}) {
        if (menuIdOf(command) == id)
            logic_.listCommand(command);
    }
    afterHandler();
}

// A quit request taken in during a run is passed on once the run is over.
void MainWindow::afterHandler() {
    // Posting again gives the request back to the queue, where the program's outer loop can find
    // it. The flag is cleared first, so one request is passed on once.
    if (quitSeen_ && !logic_.runInProgress()) {
        quitSeen_ = false;
        PostQuitMessage(quitCode_);
    }
}

// A right click selects the row under the pointer first; from the keyboard the menu
// comes at the selected row, else at the list's corner.
void MainWindow::OnContextMenu(HWND from, LPARAM at) {
    HWND list = ListBox1.handle();
    if (from != list)
        return;
    // The signed macros matter: on a monitor left of or above the primary one, screen coordinates
    // are negative, and LOWORD would turn -5 into 65531.
    POINT point = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    // -1 marks the keyboard's menu key or Shift+F10, with no pointer position. A selected row from
    // 16 to 32 puts the menu at (left + 2, 32), just under it; with no selection the zero
    // rectangle gives (2, 0).
    if (at == -1) {
        RECT row = {0, 0, 0, 0};
        if (const auto selected = ListBox1.selection())
            SendMessageW(list, LB_GETITEMRECT, *selected, reinterpret_cast<LPARAM>(&row));
        point = {row.left + 2, row.bottom};
        ClientToScreen(list, &point);
    } else {
        POINT inList = point;
        ScreenToClient(list, &inList);
        const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
        // The high word is zero when the point lies in the list's client area. The count check
        // keeps an empty list from selecting a row that does not exist.
        if (HIWORD(hit) == 0 && LOWORD(hit) < ListBox1.count())
            SendMessageW(list, LB_SETCURSEL, LOWORD(hit), 0);
    }
    OwnedMenu menu(CreatePopupMenu());
    if (!menu)
        return;
    for (const ui::ListMenuItem& item : logic_.listMenu()) {
        std::u16string text(item.text);
        // In a menu text the tab moves what follows to the right-hand column for shortcuts.
        if (const std::u16string_view keys = ui::shortcutText(item.shortcut); !keys.empty())
            text.append(u"\t").append(keys);
        AppendMenuW(menu.get(), MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED),
                    menuIdOf(item.command), wide(text));
    }
    // TPM_RETURNCMD hands back the chosen id instead of sending WM_COMMAND. 0 means that the menu
    // was dismissed, so no command id may be 0.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, hwnd_, nullptr));
    if (chosen != 0)
        OnListCommand(static_cast<int>(chosen));
}

// A list file dropped from the file manager (ui/shared/list_drop.h); a name
// that cannot be read comes as an empty one.
void MainWindow::OnDropFiles(HDROP drop) {
    // 0xFFFFFFFF asks for the number of files; the vector starts with that many empty names.
    std::vector<std::u16string> files(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
    for (UINT i = 0; i < files.size(); ++i) {
        // Without a buffer the call returns the length without the closing zero, hence the + 1 for
        // the buffer. A read that returns another length leaves the name empty, and the position
        // in the list stays.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::vector<wchar_t> name(length + 1, L'\0');
        if (DragQueryFileW(drop, i, name.data(), length + 1) == length)
            files[i].assign(reinterpret_cast<const char16_t*>(name.data()), length);
    }
    // Frees the drop's memory, so all names have to be copied before this.
    DragFinish(drop);
    if (drop_.take(files))
        PostMessageW(hwnd_, kLoadDroppedMessage, 0, 0);
}

void MainWindow::OnDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType == ODT_LISTBOX)
        ListBox1.draw(item);
    else if (item.CtlType == ODT_BUTTON)
        buttons_.draw(item);
}

bool MainWindow::OnSetCursor(UINT hitTest) {
    // Outside the client area, the sizing borders and the caption keep their usual cursors.
    if (!logic_.busy() || hitTest != HTCLIENT)
        return false;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return true;
}

// The focus leaves with the window and comes back to the same control; the
// first time it goes to Button7, the first of the tab cycle.
void MainWindow::OnActivate(UINT state) {
    if (state == WA_INACTIVE) {
        // When the window is being deactivated the focus is still on its control, so it can be
        // noted here. A focus outside the window leaves the last note as it was.
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus))
            lastFocus_ = focus;
        return;
    }
    SetFocus(lastFocus_ && IsWindowEnabled(lastFocus_) ? lastFocus_ : Button7);
}

// A close asked for during a run acts once the run and its done notice are over.
void MainWindow::OnClose() {
    // A false answer leaves the window open. Destroying it leads to WM_DESTROY, which posts the
    // quit message.
    if (logic_.closeRequested())
        DestroyWindow(hwnd_);
}

void MainWindow::OnDpiChanged(int dpi, const RECT& suggested) {
    dpi_ = dpi;
    // Done before the window is resized: SetWindowPos below triggers OnGetMinMaxInfo and OnSize,
    // and both must already see the new dpi and measurements.
    applyDpi();
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// No smaller than shows every control whole at the window's dpi, in the
// font's measured sizes once the controls exist.
void MainWindow::OnGetMinMaxInfo(MINMAXINFO& info) {
    const ui::Size least = ui::minimumClient(dpi_, measured_);
    const SIZE outer = outerSize(hwnd_, least.width, least.height, dpi_);
    // Windows has filled in the other fields with its defaults; they stay as they are.
    info.ptMinTrackSize = {outer.cx, outer.cy};
}

void MainWindow::dispatch(MSG& message) {
    // A key used up here must not be dispatched as well, or it would act twice.
    if (handleWindowKeys(message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// Alt+S presses Button7; Enter presses the focused button; Tab and the arrow
// keys move the focus as in a dialog.
bool MainWindow::handleWindowKeys(const MSG& message) {
    // Messages for windows outside this one keep their normal route.
    if (!hwnd_ || (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)))
        return false;
    // Tried before the dialog keys. The command is sent, not posted, so OnCommand has finished
    // when this returns true.
    if (listKeys_ && TranslateAcceleratorW(hwnd_, listKeys_.get(), const_cast<MSG*>(&message)))
        return true;
    if (message.message == WM_SYSCHAR && (message.wParam == L's' || message.wParam == L'S')) {
        // The key is used up even when the button is disabled. BM_CLICK makes the button send
        // BN_CLICKED to OnCommand, which posts kClickMessage, so the click ends in OnClick just as
        // one by mouse does.
        if (IsWindowEnabled(Button7))
            SendMessageW(Button7, BM_CLICK, 0, 0);
        return true;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
        HWND focus = GetFocus();
        // With the focus elsewhere, such as in the list, Enter goes on to the dialog handling
        // below.
        if (focus == BitBtn1 || focus == BitBtn2 || focus == BitBtn3 || focus == Button7) {
            if (IsWindowEnabled(focus))
                SendMessageW(focus, BM_CLICK, 0, 0);
            return true;
        }
    }
    // IsDialogMessageW translates and dispatches what it accepts, so TRUE means that the message
    // is finished.
    return IsDialogMessageW(hwnd_, const_cast<MSG*>(&message)) != FALSE;
}

void MainWindow::loadListFileAt(const std::u16string& path) {
    logic_.loadListFileAt(path);
    // This call does not come through handleMessage, so a quit request put aside has to be passed
    // on here.
    afterHandler();
}

std::size_t MainWindow::entryCount() {
    return ListBox1.count();
}

std::u16string MainWindow::entry(std::size_t index) {
    return ListBox1.at(index);
}

void MainWindow::replaceEntry(std::size_t index, runs::EntryResult result) {
    ListBox1.replace(index, result);
}

void MainWindow::setProgressMaximum(std::size_t maximum) {
    ProgressBar1.setMaximum(maximum, logic_.busy());
}

void MainWindow::setProgressPosition(std::size_t position) {
    ProgressBar1.setPosition(position, logic_.busy());
}

std::size_t MainWindow::progressPosition() {
    return ProgressBar1.position();
}

// Disabling the focused button takes the focus away; it comes back after.
void MainWindow::enterBusy() {
    HWND focus = GetFocus();
    // Read before logic_.enterBusy() changes the state. If the window is already busy, the control
    // noted first is kept.
    if (!logic_.busy())
        focusBeforeBusy_ = focus && IsChild(hwnd_, focus) ? focus : nullptr;
    logic_.enterBusy();
    DragAcceptFiles(hwnd_, FALSE); // the pointer shows that a drop is not taken now
}

void MainWindow::leaveBusy() {
    // Goes first so that buttons enabled again by it can take the focus below; a disabled window
    // cannot.
    logic_.leaveBusy();
    ProgressBar1.showPosition();
    DragAcceptFiles(hwnd_, TRUE);
    HWND focus = GetFocus();
    // The focus is given back if it is nowhere or on the bare window, and this window is active. A
    // control or another window the user has moved to is left alone.
    if (focusBeforeBusy_ && (!focus || focus == hwnd_) && GetActiveWindow() == hwnd_)
        SetFocus(focusBeforeBusy_);
    focusBeforeBusy_ = nullptr;
}

// Handles what is queued; a quit request is kept for after the run.
bool MainWindow::pumpMessages() {
    bool handled = false;
    MSG message;
    // The null handle takes messages for all windows of this thread, not just this one.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        handled = true;
        if (message.message == WM_QUIT) {
            quitSeen_ = true;
            quitCode_ = static_cast<int>(message.wParam);
            // The remaining messages are still handled; a quit request does not cut the loop
            // short.
            continue;
        }
        dispatch(message);
    }
    return handled;
}

void MainWindow::waitForEvents() {
    // If anything was handled, return without blocking, so that the caller can look at its state
    // again before it sleeps.
    if (pumpMessages())
        return;
    HANDLE wakeEvent = wakeEvent_.get();
    // Ends on wake() or on any input. MWMO_INPUTAVAILABLE counts messages already seen but not
    // removed; without it the wait could sleep on with messages in the queue.
    MsgWaitForMultipleObjectsEx(1, &wakeEvent, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    pumpMessages();
}

// Any thread: the event is auto-reset, so a wake before the wait is kept.
void MainWindow::wake() {
    // Several calls before a wait merge into one, so a wake says that something happened, not how
    // often.
    SetEvent(wakeEvent_.get());
}

std::optional<std::u16string> MainWindow::chooseFolder() {
    // The namespace is needed, as the plain name would find this member function.
    return win32::chooseFolder(hwnd_);
}

bool MainWindow::confirm(const std::u16string& text, const std::u16string& caption) {
    // An answer other than Yes, such as a closed box, counts as no.
    return messageBox(hwnd_, text, caption, MB_ICONQUESTION | MB_YESNO) == IDYES;
}

void MainWindow::notify(const std::u16string& text, const std::u16string& caption) {
    messageBox(hwnd_, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

std::optional<std::u16string> MainWindow::chooseListFile(const std::u16string& lastPath) {
    return win32::openListFile(hwnd_, lastPath);
}

std::optional<std::u16string> MainWindow::chooseSaveFile(const std::u16string& folder) {
    return win32::saveListFile(hwnd_, folder);
}

void MainWindow::replaceAllEntries(listfile::EntryList entries) {
    ListBox1.replaceAll(std::move(entries));
}

void MainWindow::setCountCaption(const std::u16string& caption) {
    SetWindowTextW(Label1, wide(caption));
}

std::optional<std::size_t> MainWindow::selectedLine() {
    return ListBox1.selection();
}

void MainWindow::putOnClipboard(const std::u16string& text) {
    putTextOnClipboard(hwnd_, text);
}

// Straight to the screen, without handling any message on the way.
void MainWindow::showWaitCursor() {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

// The window under the pointer picks its own cursor again at once.
void MainWindow::showDefaultCursor() {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    POINT pointer;
    if (GetCursorPos(&pointer))
        SetCursorPos(pointer.x, pointer.y);
}

// OnClick compares its window with these results to find the button, so each WindowButton must map
// to its own control.
HWND MainWindow::button(ui::WindowButton which) const {
    switch (which) {
    case ui::WindowButton::ChooseList:
        return BitBtn1;
    case ui::WindowButton::Copy:
        return BitBtn2;
    case ui::WindowButton::Delete:
        return BitBtn3;
    case ui::WindowButton::Close:
        return Button7;
    }
    return nullptr;
}

void MainWindow::setButtonEnabled(ui::WindowButton which, bool enabled) {
    EnableWindow(button(which), enabled);
    if (which == ui::WindowButton::Close)
        buttons_.setTooltipActive(enabled);
}

void MainWindow::takePendingEvents() {
    pumpMessages();
}

std::u16string MainWindow::executablePath() {
    std::vector<wchar_t> path(32768, L'\0');
    // The length leaves out the closing zero, and a failed call returns 0, which gives an empty
    // string.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(path.data()), length);
}

void MainWindow::showErrorBox(const std::u16string& text, const std::u16string& title) {
    // A control that was interrupted in the middle of a click may still hold the mouse, and the
    // box would then miss its own clicks.
    ReleaseCapture();
    messageBox(hwnd_, text, title, MB_OK | MB_ICONERROR);
}

void MainWindow::closeWindow() {
    if (hwnd_)
        SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

} // namespace fennotra::win32
