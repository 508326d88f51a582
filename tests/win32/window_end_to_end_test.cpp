// Fennotra.exe as a user meets it: started as a program of its own, found by
// its window class, driven through its buttons, the real open dialog, the
// real folder chooser and the message boxes, and read back through window
// messages. Runs under Wine on a virtual display (end_to_end.sh).
#include "tests/win32/wine_driver.h"
#include "ui/win32/control_ids.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <oleacc.h>
#include <shlobj.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fennotra::win32 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using driver::classOf;
using driver::kDeadline;
using driver::textOf;
using driver::utf8;
using driver::waitUntil;
using driver::wide;

void click(HWND button) {
    ASSERT_NE(button, nullptr);
    PostMessageW(button, BM_CLICK, 0, 0);
}

HWND findChild(HWND parent, const std::function<bool(HWND)>& match) {
    struct Search {
        const std::function<bool(HWND)>* match;
        HWND found = nullptr;
    } search{&match};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (!(*s->match)(child))
                return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The system's text for an error code as the result lines carry it: trailing
// full stops and white space removed.
std::wstring systemText(DWORD code) {
    wchar_t* buffer = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = buffer ? buffer : L"";
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'.' || iswspace(text.back())))
        text.pop_back();
    return text;
}

void writeFile(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A folder of the test's own under the Windows temporary folder.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH] = L"";
        GetTempPathW(MAX_PATH, base);
        root_ = fs::path(base) / (L"fennotra-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(GetTickCount64()));
        fs::create_directories(root_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

struct ReleaseCom {
    void operator()(IUnknown* object) const { object->Release(); }
};
using Accessible = std::unique_ptr<IAccessible, ReleaseCom>;

VARIANT childId(long id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

// A child's accessible name; "<failed>" when it has none.
std::wstring accessibleName(IAccessible* object, long id) {
    BSTR name = nullptr;
    if (object->get_accName(childId(id), &name) != S_OK)
        return L"<failed>";
    std::wstring text(name, SysStringLen(name));
    SysFreeString(name);
    return text;
}

long accessibleNumber(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*),
                      IAccessible* object, long id) {
    VARIANT value;
    VariantInit(&value);
    if (FAILED((object->*get)(childId(id), &value)) || value.vt != VT_I4)
        return -1;
    return value.lVal;
}

// One running Fennotra.exe, ended at the latest with the test.
class Fennotra {
public:
    // Started in `folder`, else in the test's own current folder.
    explicit Fennotra(int showCommand = SW_SHOWNORMAL, const std::wstring& argument = L"",
                      const std::wstring& folder = L"") {
        const std::wstring exe = wide(FENNOTRA_EXE);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(showCommand);
        std::wstring commandLine = L"\"" + exe + L"\"";
        if (!argument.empty())
            commandLine += L" \"" + argument + L"\"";
        started_ =
            CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup, &process_) != FALSE;
        if (started_)
            waitUntil([this] { return (window_ = findTop(kWindowClass, nullptr)) != nullptr; });
    }
    ~Fennotra() {
        if (!started_)
            return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 30000);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    Fennotra(const Fennotra&) = delete;
    Fennotra& operator=(const Fennotra&) = delete;

    HWND window() const { return window_; }
    HWND control(int id) const { return GetDlgItem(window_, id); }
    DWORD threadId() const { return process_.dwThreadId; }

    bool exited() const {
        return WaitForSingleObject(
                   process_.hProcess,
                   static_cast<DWORD>(std::chrono::milliseconds(kDeadline).count())) ==
               WAIT_OBJECT_0;
    }

    // A visible top-level window of this process with the class and, unless
    // null, the caption.
    HWND findTop(const wchar_t* windowClass, const wchar_t* caption) const {
        return driver::findTop(process_.dwProcessId, windowClass, caption);
    }

    // The next dialog (open dialog, folder chooser or message box) that
    // `match` accepts.
    HWND waitForDialog(const std::function<bool(HWND)>& match) const {
        HWND found = nullptr;
        waitUntil([&] {
            found = findTop(L"#32770", nullptr);
            return found && match(found);
        });
        return found;
    }

    HWND waitForBox(const wchar_t* caption) const {
        HWND box = nullptr;
        waitUntil([&] { return (box = findTop(L"#32770", caption)) != nullptr; });
        return box;
    }

    bool waitGone(HWND dialog) const {
        return waitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
    }

    // The rows as a screen reader reads them: the list's accessible object,
    // each row a child named by its text.
    std::vector<std::wstring> entries() const {
        std::vector<std::wstring> rows;
        Accessible list = accessibleList();
        long count = 0;
        if (!list || FAILED(list->get_accChildCount(&count))) {
            ADD_FAILURE() << "the list gives no accessible object";
            return rows;
        }
        for (long id = 1; id <= count; ++id)
            rows.push_back(accessibleName(list.get(), id));
        return rows;
    }

    // A copy in the window's process, for messages that take a pointer and
    // that the system does not carry across; freed when the process ends.
    void* remoteBytes(const void* data, SIZE_T bytes) const {
        void* remote = VirtualAllocEx(process_.hProcess, nullptr, bytes, MEM_COMMIT | MEM_RESERVE,
                                      PAGE_READWRITE);
        WriteProcessMemory(process_.hProcess, remote, data, bytes, nullptr);
        return remote;
    }
    void* remoteString(const std::wstring& text) const {
        return remoteBytes(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }

    Accessible accessibleList() const {
        IAccessible* list = nullptr;
        AccessibleObjectFromWindow(control(kListBox1), static_cast<DWORD>(OBJID_CLIENT),
                                   __uuidof(IAccessible), reinterpret_cast<void**>(&list));
        return Accessible(list);
    }

private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    HWND window_ = nullptr;
};

std::wstring boxText(HWND box) {
    return textOf(GetDlgItem(box, 0xFFFF));
}

// Answers a message box with one of its buttons.
void answer(HWND box, int button) {
    HWND pressed = GetDlgItem(box, button);
    if (!pressed && button == IDOK)
        pressed = GetDlgItem(box, IDCANCEL); // an OK-only box may number its button so
    click(pressed);
}

void setDots(DWORD dpi) {
    HKEY desktop = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &desktop, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                   sizeof(dpi));
    RegCloseKey(desktop);
}

// The screen's rectangle, row by row, each pixel 0x00RRGGBB.
std::vector<DWORD> screenPixels(const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    std::vector<DWORD> copied(static_cast<std::size_t>(std::max(0, width * height)));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    if (bits)
        std::copy_n(static_cast<const DWORD*>(bits), copied.size(), copied.begin());
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return copied;
}

// Calls `visit(x, y, isRed)` for each pixel of the screen's rectangle, x and
// y counted from its corner; a clear red is what the pictures and the error
// rows are drawn in.
void forEachPixel(const RECT& area, const std::function<void(int, int, bool)>& visit) {
    const int width = area.right - area.left;
    const std::vector<DWORD> pixels = screenPixels(area);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int r = (pixels[i] >> 16) & 0xFF, g = (pixels[i] >> 8) & 0xFF, b = pixels[i] & 0xFF;
        visit(static_cast<int>(i) % width, static_cast<int>(i) / width,
              r > 0x80 && r > g + 0x50 && r > b + 0x50);
    }
}

// The columns of plain face between a button's border and what it draws
// (picture and caption), on its left and on its right, read from the screen
// in the middle half of its height. The border is the outermost columns that
// differ from the face from top to bottom of that band.
std::pair<int, int> roomBesideContents(const RECT& button) {
    const int width = button.right - button.left;
    const int height = button.bottom - button.top;
    const std::vector<DWORD> pixels = screenPixels(button);
    if (pixels.empty())
        return {0, 0};
    const DWORD face = pixels[3 * width + width / 2]; // above the caption
    const auto differs = [&](int x, int y) {
        const DWORD p = pixels[y * width + x];
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((p >> shift) & 0xFF) -
                         static_cast<int>((face >> shift) & 0xFF)) > 0x30)
                return true;
        return false;
    };
    const auto inked = [&](int x, bool all) {
        for (int y = height / 4; y < 3 * height / 4; ++y)
            if (differs(x, y) != all)
                return !all;
        return all;
    };
    const auto room = [&](int from, int step) {
        int x = from;
        while (x >= 0 && x < width && inked(x, true))
            x += step; // the border
        int plain = 0;
        while (x >= 0 && x < width && !inked(x, false)) {
            ++plain;
            x += step;
        }
        return plain;
    };
    return {room(0, 1), room(width - 1, -1)};
}

// The width of the red on the screen's rectangle, from its leftmost red
// pixel to its rightmost.
int redWidth(const RECT& area) {
    int left = INT_MAX, right = -1;
    forEachPixel(area, [&](int x, int, bool isRed) {
        if (isRed) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    });
    return right < 0 ? 0 : right - left + 1;
}

// The controls' sizes are read in the window's own pixels.
class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetProcessDPIAware();
        // The accessibility client's calls go to the window's process.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
};

struct DpiCase {
    DWORD dpi;
    int clientWidth;
    int clientHeight;
    int closeButtonWidth;
    int pictureSize;
};

class AtDotsPerInch : public EndToEnd, public ::testing::WithParamInterface<DpiCase> {
protected:
    void TearDown() override { setDots(96); }
};

TEST_P(AtDotsPerInch, theWindowIsBuiltAtTheScreensDotsPerInch) {
    const DpiCase c = GetParam();
    setDots(c.dpi);
    Fennotra program;
    ASSERT_NE(program.window(), nullptr) << "no window of class TKarvelundMoveBilder";
    wchar_t caption[256] = L"";
    GetWindowTextW(program.window(), caption, 256);
    EXPECT_EQ(std::wstring(caption), L"Karvelund flytta bilder     version 1.0");
    RECT client{};
    GetClientRect(program.window(), &client);
    EXPECT_EQ(client.right, c.clientWidth);
    EXPECT_EQ(client.bottom, c.clientHeight);
    RECT button{};
    GetWindowRect(program.control(kButton7), &button);
    EXPECT_EQ(button.right - button.left, c.closeButtonWidth);
    // The close button's picture, red from edge to edge, keeps its
    // proportion to the text.
    EXPECT_TRUE(waitUntil([&] { return redWidth(button) == c.pictureSize; })) << redWidth(button);
    EXPECT_EQ(textOf(program.control(kLabel1)), L"Bilder i vald fil:");
    // Whatever font stands in for Tahoma, no caption or picture touches its
    // button's border.
    const int least = MulDiv(3, static_cast<int>(c.dpi), 96);
    for (int id : {kBitBtn1, kBitBtn2, kBitBtn3}) {
        RECT top{};
        GetWindowRect(program.control(id), &top);
        std::pair<int, int> room;
        EXPECT_TRUE(waitUntil([&] {
            room = roomBesideContents(top);
            return room.first >= least && room.second >= least;
        })) << utf8(textOf(program.control(id)))
            << ": " << room.first << " and " << room.second << " pixels beside it";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, AtDotsPerInch,
                         ::testing::Values(DpiCase{96, 847, 529, 100, 16},
                                           DpiCase{144, 1271, 794, 150, 24}));

// Made as small as it goes, at either setting, the window still shows
// every control whole: a button cut off at the edge would still take Tab and
// Enter. Sized as a program would size it; the system keeps the window's
// minimum for any sizing.
class SmallestAtDotsPerInch : public EndToEnd, public ::testing::WithParamInterface<DWORD> {
protected:
    void TearDown() override { setDots(96); }
};

TEST_P(SmallestAtDotsPerInch, theSmallestWindowShowsEveryControlWhole) {
    const int dpi = static_cast<int>(GetParam());
    setDots(GetParam());
    Fennotra program;
    ASSERT_NE(program.window(), nullptr);
    SetWindowPos(program.window(), nullptr, 0, 0, 200, 150,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(program.window(), &client);
    EXPECT_LT(client.right, MulDiv(847, dpi, 96));
    for (int id : {kBitBtn1, kBitBtn2, kBitBtn3, kLabel1, kListBox1, kProgressBar1, kButton7}) {
        RECT place{};
        GetWindowRect(program.control(id), &place);
        MapWindowPoints(HWND_DESKTOP, program.window(), reinterpret_cast<POINT*>(&place), 2);
        EXPECT_LT(place.left, place.right) << id;
        EXPECT_LT(place.top, place.bottom) << id;
        EXPECT_TRUE(place.left >= 0 && place.top >= 0 && place.right <= client.right &&
                    place.bottom <= client.bottom)
            << id << ": " << place.left << "," << place.top << " to " << place.right << ","
            << place.bottom << " in " << client.right << "x" << client.bottom;
    }
    RECT last{};
    GetWindowRect(program.control(kBitBtn3), &last);
    MapWindowPoints(HWND_DESKTOP, program.window(), reinterpret_cast<POINT*>(&last), 2);
    EXPECT_GE(client.right - last.right, MulDiv(8, dpi, 96));
    RECT list{};
    GetClientRect(program.control(kListBox1), &list);
    const auto row = SendMessageW(program.control(kListBox1), LB_GETITEMHEIGHT, 0, 0);
    EXPECT_GE(list.bottom, 3 * row);
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallestAtDotsPerInch, ::testing::Values(96u, 144u));

// Moved to a screen of another dots per inch, the window takes the
// rectangle the system suggests and scales its controls. Wine has one dots
// per inch for all screens and never sends the notice, so the test sends it
// as the system would.
TEST_F(EndToEnd, aChangeOfDotsPerInchRescalesAndTakesTheSuggestedRectangle) {
    Fennotra program;
    ASSERT_NE(program.window(), nullptr);
    const RECT suggested = {100, 80, 100 + 1300, 80 + 850};
    void* remote = program.remoteBytes(&suggested, sizeof(suggested));
    SendMessageW(program.window(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(remote));
    RECT outer{};
    GetWindowRect(program.window(), &outer);
    EXPECT_EQ(outer.left, suggested.left);
    EXPECT_EQ(outer.top, suggested.top);
    EXPECT_EQ(outer.right, suggested.right);
    EXPECT_EQ(outer.bottom, suggested.bottom);
    RECT button{};
    GetWindowRect(program.control(kButton7), &button);
    EXPECT_EQ(button.right - button.left, 150);
}

// As the launcher asks (a shortcut's "Run: maximised", a minimised start
// without activation); anything else opens a normal window.
struct ShowCase {
    const char* name;
    int showCommand;
    bool maximised;
    bool minimised;
};

class StartedAs : public EndToEnd, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(StartedAs, theWindowOpensAsTheLauncherAsks) {
    const ShowCase c = GetParam();
    Fennotra program(c.showCommand);
    ASSERT_NE(program.window(), nullptr);
    EXPECT_EQ(IsZoomed(program.window()) != FALSE, c.maximised);
    EXPECT_EQ(IsIconic(program.window()) != FALSE, c.minimised);
}

INSTANTIATE_TEST_SUITE_P(Launcher, StartedAs,
                         ::testing::Values(ShowCase{"Maximised", SW_SHOWMAXIMIZED, true, false},
                                           ShowCase{"MinimisedInactive", SW_SHOWMINNOACTIVE, false,
                                                    true},
                                           ShowCase{"Normal", SW_SHOWNORMAL, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The key, pressed on the window as it comes up, closes it.
class ClosingKey : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

void press(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        inputs.push_back(down);
    }
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *key;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(up);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

TEST_P(ClosingKey, closesTheWindowFromTheFirstFocus) {
    Fennotra program;
    ASSERT_NE(program.window(), nullptr);
    SetForegroundWindow(program.window());
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    ASSERT_TRUE(waitUntil(
        [&] { return GetGUIThreadInfo(program.threadId(), &gui) && gui.hwndFocus != nullptr; }));
    EXPECT_EQ(gui.hwndFocus, program.control(kButton7)) << "the first focus is Button7";
    const std::string key = GetParam();
    if (key == "Alt+S")
        press({VK_MENU, 'S'});
    else if (key == "Enter")
        press({VK_RETURN});
    else
        press({VK_SPACE});
    EXPECT_TRUE(program.exited());
}

INSTANTIATE_TEST_SUITE_P(Keys, ClosingKey, ::testing::Values("Alt+S", "Enter", "Space"),
                         [](const auto& info) {
                             return std::string(info.param == std::string("Alt+S") ? "AltS"
                                                                                   : info.param);
                         });

// Moves the pointer as the mouse does, through the input queue.
void movePointer(int x, int y) {
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    move.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &move, sizeof(move));
}

// The pointer resting on Button7 brings up its tooltip.
TEST_F(EndToEnd, theCloseButtonsTooltipComesWhenThePointerRestsOnIt) {
    Fennotra program;
    ASSERT_NE(program.window(), nullptr);
    SetForegroundWindow(program.window());
    ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == program.window(); }));
    RECT button{};
    GetWindowRect(program.control(kButton7), &button);
    const int x = (button.left + button.right) / 2;
    const int y = (button.top + button.bottom) / 2;
    HWND tooltip = nullptr;
    // Each round moves the pointer onto the button anew (an earlier move may
    // have come before the window was ready) and then keeps it still: the
    // tooltip's half second starts again with every move.
    ASSERT_TRUE(waitUntil([&] {
        movePointer(x + 1, y);
        movePointer(x, y);
        for (int look = 0; look < 30 && !tooltip; ++look) {
            std::this_thread::sleep_for(100ms);
            tooltip = program.findTop(L"tooltips_class32", nullptr);
        }
        return tooltip != nullptr;
    })) << "no tooltip over Button7";
    EXPECT_EQ(textOf(tooltip), L"Stänger Duzovorev");
}

// The file-name field of the open dialog, whichever form the system uses.
HWND fileNameField(HWND dialog) {
    HWND field = findChild(dialog, [](HWND child) { return GetDlgCtrlID(child) == 0x480; });
    if (field)
        return field;
    HWND combo = findChild(dialog, [](HWND child) { return GetDlgCtrlID(child) == 0x47c; });
    return combo ? findChild(combo, [](HWND child) { return classOf(child) == L"Edit"; }) : nullptr;
}

// Types the path into the file dialog's name field, key by key, and presses
// its OK button.
void typeAndConfirm(HWND dialog, const std::wstring& path) {
    HWND field = fileNameField(dialog);
    ASSERT_NE(field, nullptr) << "no file-name field";
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    for (wchar_t character : path)
        PostMessageW(field, WM_CHAR, character, 1);
    ASSERT_TRUE(waitUntil([&] { return textOf(field) == path; }));
    click(GetDlgItem(dialog, IDOK));
}

void typeAndOpen(const Fennotra& program, HWND dialog, const std::wstring& path) {
    typeAndConfirm(dialog, path);
    ASSERT_TRUE(program.waitGone(dialog));
}

HWND openDialog(const Fennotra& program) {
    click(program.control(kBitBtn1));
    return program.waitForDialog([](HWND dialog) { return fileNameField(dialog) != nullptr; });
}

HWND encodingList(HWND dialog) {
    return findChild(dialog, [](HWND child) { return GetDlgCtrlID(child) == 2003; });
}

TEST_F(EndToEnd, aListFileIsLoadedThroughTheOpenDialog) {
    TempFolder folder;
    const fs::path list = folder.root() / L"lista.txt";
    writeFile(list, "\xEF\xBB\xBF"
                    "a.jpg\r\nb\xC3\xB6.jpg\r\n\r\nc.jpg");
    Fennotra program;
    ASSERT_NE(program.window(), nullptr);

    HWND dialog = openDialog(program);
    ASSERT_NE(dialog, nullptr) << "no open dialog";
    HWND encodings = encodingList(dialog);
    ASSERT_NE(encodings, nullptr) << "no Encoding: row";
    EXPECT_EQ(SendMessageW(encodings, CB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(SendMessageW(encodings, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(textOf(encodings), L"ANSI");
    typeAndOpen(program, dialog, list.wstring());

    ASSERT_TRUE(waitUntil([&] {
        return textOf(program.control(kLabel1)) == L"4 bilder i vald fil:";
    })) << utf8(textOf(program.control(kLabel1)));
    EXPECT_EQ(program.entries(),
              (std::vector<std::wstring>{L"a.jpg", L"b\u00F6.jpg", L"", L"c.jpg"}));

    // The list and its rows as a screen reader finds them: roles, the
    // selected row and where each row stands on the screen.
    Accessible accessible = program.accessibleList();
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessibleNumber(&IAccessible::get_accRole, accessible.get(), CHILDID_SELF),
              ROLE_SYSTEM_LIST);
    EXPECT_EQ(accessibleNumber(&IAccessible::get_accRole, accessible.get(), 2),
              ROLE_SYSTEM_LISTITEM);
    SendMessageW(program.control(kListBox1), LB_SETCURSEL, 1, 0);
    EXPECT_TRUE(accessibleNumber(&IAccessible::get_accState, accessible.get(), 2) &
                STATE_SYSTEM_SELECTED);
    EXPECT_FALSE(accessibleNumber(&IAccessible::get_accState, accessible.get(), 1) &
                 STATE_SYSTEM_SELECTED);
    VARIANT selected;
    VariantInit(&selected);
    EXPECT_EQ(accessible->get_accSelection(&selected), S_OK);
    EXPECT_EQ(selected.vt, VT_I4);
    EXPECT_EQ(selected.lVal, 2);
    RECT row{};
    SendMessageW(program.control(kListBox1), LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    MapWindowPoints(program.control(kListBox1), nullptr, reinterpret_cast<POINT*>(&row), 2);
    long left = 0, top = 0, width = 0, height = 0;
    EXPECT_EQ(accessible->accLocation(&left, &top, &width, &height, childId(2)), S_OK);
    EXPECT_EQ(left, row.left);
    EXPECT_EQ(top, row.top);
    EXPECT_EQ(width, row.right - row.left);
    EXPECT_EQ(height, row.bottom - row.top);

    // The dialog comes back on the chosen file (Wine shows its folder and
    // its name); a cancel changes nothing.
    dialog = openDialog(program);
    ASSERT_NE(dialog, nullptr);
    const std::wstring shown = textOf(fileNameField(dialog));
    EXPECT_TRUE(shown == list.wstring() || shown == list.filename().wstring()) << utf8(shown);
    click(GetDlgItem(dialog, IDCANCEL));
    ASSERT_TRUE(program.waitGone(dialog));
    EXPECT_EQ(program.entries().size(), 4u);
}

TEST_F(EndToEnd, aFileThatCannotBeOpenedIsShownInTheErrorBox) {
    TempFolder folder;
    const fs::path missing = folder.root() / L"saknas.txt";
    Fennotra program;
    ASSERT_NE(program.window(), nullptr);
    HWND dialog = openDialog(program);
    ASSERT_NE(dialog, nullptr);
    typeAndOpen(program, dialog, missing.wstring());

    HWND box = program.waitForBox(L"Fennotra");
    ASSERT_NE(box, nullptr) << "no error box titled after the executable";
    const std::wstring text = boxText(box);
    EXPECT_EQ(text.rfind(L"Cannot open file \"" + missing.wstring() + L"\". ", 0), 0u)
        << utf8(text);
    EXPECT_EQ(text.back(), L'.');
    answer(box, IDOK);
    ASSERT_TRUE(program.waitGone(box));
    EXPECT_EQ(textOf(program.control(kLabel1)), L"Bilder i vald fil:");
    EXPECT_TRUE(IsWindowEnabled(program.control(kBitBtn1)));
}

// The list box holds no rows of its own: a million entries load, and the
// last one reads back.
TEST_F(EndToEnd, aMillionEntriesLoad) {
    TempFolder folder;
    std::string lines;
    for (int i = 0; i < 1000000; ++i)
        lines += "C:\\bilder\\" + std::to_string(i) + ".jpg\r\n";
    const fs::path list = folder.root() / L"miljon.txt";
    writeFile(list, lines);
    Fennotra program;
    ASSERT_NE(program.window(), nullptr);
    HWND dialog = openDialog(program);
    ASSERT_NE(dialog, nullptr);
    typeAndOpen(program, dialog, list.wstring());
    ASSERT_TRUE(waitUntil([&] {
        return textOf(program.control(kLabel1)) == L"1000000 bilder i vald fil:";
    })) << utf8(textOf(program.control(kLabel1)));
    EXPECT_EQ(SendMessageW(program.control(kListBox1), LB_GETCOUNT, 0, 0), 1000000);
    // A screen reader reaches the last row without the others being read.
    Accessible accessible = program.accessibleList();
    ASSERT_NE(accessible, nullptr);
    long count = 0;
    EXPECT_EQ(accessible->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 1000000);
    EXPECT_EQ(accessibleName(accessible.get(), 1000000), L"C:\\bilder\\999999.jpg");
    EXPECT_EQ(accessibleName(accessible.get(), 1000001), L"<failed>");
}

// Loads the list through the open dialog.
void load(const Fennotra& program, const fs::path& list) {
    HWND dialog = openDialog(program);
    ASSERT_NE(dialog, nullptr);
    typeAndOpen(program, dialog, list.wstring());
}

// Starts the copy run and picks the folder in the real folder chooser.
void chooseInFolderChooser(const Fennotra& program, const fs::path& folder) {
    click(program.control(kBitBtn2));
    HWND chooser = program.waitForDialog([](HWND dialog) {
        return findChild(dialog, [](HWND child) { return classOf(child) == L"SysTreeView32"; });
    });
    ASSERT_NE(chooser, nullptr) << "no folder chooser";
    EXPECT_NE(findChild(chooser,
                        [](HWND child) {
                            return textOf(child) == L"Välj katalog att kopiera bilderna till";
                        }),
              nullptr);
    void* chosen = program.remoteString(folder.wstring());
    SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(chosen));
    click(GetDlgItem(chooser, IDOK));
}

bool allButtonsEnabled(const Fennotra& program) {
    for (int id : {kBitBtn1, kBitBtn2, kBitBtn3, kButton7})
        if (!IsWindowEnabled(program.control(id)))
            return false;
    return true;
}

TEST_F(EndToEnd, copyIntoAFolderChosenInTheFolderChooserThenDeleteAfterTwoQuestions) {
    TempFolder folder;
    const fs::path a = folder.root() / L"a" / L"x.jpg";
    const fs::path b = folder.root() / L"b" / L"x.jpg";
    const fs::path c = folder.root() / L"c" / L"y.jpg";
    const fs::path missing = folder.root() / L"saknas.jpg";
    writeFile(a, "first");
    writeFile(b, "second");
    writeFile(c, "third");
    const fs::path out = folder.root() / L"ut";
    fs::create_directories(out);
    const fs::path list = folder.root() / L"lista.txt";
    writeFile(list, "\xEF\xBB\xBF" + utf8(a.wstring() + L"\r\n" + b.wstring() + L"\r\n" +
                                          c.wstring() + L"\r\n" + missing.wstring() + L"\r\n"));
    const std::vector<std::wstring> paths = {a.wstring(), b.wstring(), c.wstring(),
                                             missing.wstring()};

    Fennotra program;
    ASSERT_NE(program.window(), nullptr);
    load(program, list);
    ASSERT_EQ(program.entries(), paths);

    chooseInFolderChooser(program, out);

    HWND question = program.waitForBox(L"Fråga");
    ASSERT_NE(question, nullptr) << "no question after the folder chooser";
    const std::wstring target = out.wstring() + L"\\";
    EXPECT_EQ(boxText(question),
              L"Detta kopierar alla bilder i listan till " + target + L"\r\rFortsätta?");
    answer(question, IDYES);

    HWND done = program.waitForBox(L"Information");
    ASSERT_NE(done, nullptr) << "no done notice";
    EXPECT_EQ(boxText(done), L"Färdig!");
    EXPECT_TRUE(allButtonsEnabled(program));
    EXPECT_EQ(program.entries(), (std::vector<std::wstring>{
                                     L"OK - file: " + paths[0] + L" copied to " + target + L"x.jpg",
                                     L"ERROR - can not copy file: " + paths[1] + L" to " + target +
                                         L"x.jpg: " + systemText(ERROR_FILE_EXISTS),
                                     L"OK - file: " + paths[2] + L" copied to " + target + L"y.jpg",
                                     L"ERROR - file not found: " + paths[3]}));
    EXPECT_EQ(readFile(out / L"x.jpg"), "first");
    EXPECT_EQ(readFile(out / L"y.jpg"), "third");
    answer(done, IDOK);
    ASSERT_TRUE(program.waitGone(done));

    // The result lines are replaced by the paths again; No to the first
    // question changes nothing and asks nothing more.
    load(program, list);
    ASSERT_EQ(program.entries(), paths);
    click(program.control(kBitBtn3));
    question = program.waitForBox(L"Fråga");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(boxText(question), L"Radera alla filer i listan?");
    answer(question, IDNO);
    ASSERT_TRUE(program.waitGone(question));
    EXPECT_EQ(program.entries(), paths);
    EXPECT_TRUE(fs::exists(a));

    click(program.control(kBitBtn3));
    question = program.waitForBox(L"Fråga");
    ASSERT_NE(question, nullptr);
    answer(question, IDYES);
    ASSERT_TRUE(program.waitGone(question));
    HWND second = program.waitForDialog([](HWND box) {
        return boxText(box) == L"OBS! Alla filer i listan raderas!\r\rFortsätta?";
    });
    ASSERT_NE(second, nullptr) << "no second question";
    answer(second, IDYES);
    done = program.waitForBox(L"Information");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(program.entries(),
              (std::vector<std::wstring>{L"OK - file: " + paths[0] + L" deleted",
                                         L"OK - file: " + paths[1] + L" deleted",
                                         L"OK - file: " + paths[2] + L" deleted",
                                         L"ERROR - file not found: " + paths[3]}));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_FALSE(fs::exists(c));
    EXPECT_TRUE(fs::exists(out / L"x.jpg")); // the copies are not in the list
    answer(done, IDOK);
}

// A drop as the shell hands it over: a DROPFILES block with the wide names,
// made in the window's process.
void drop(const Fennotra& program, const std::vector<std::wstring>& files) {
    std::vector<wchar_t> names;
    for (const std::wstring& file : files)
        names.insert(names.end(), file.c_str(), file.c_str() + file.size() + 1);
    names.push_back(L'\0');
    DROPFILES header{};
    header.pFiles = sizeof(header);
    header.fWide = TRUE;
    std::string block(reinterpret_cast<const char*>(&header), sizeof(header));
    block.append(reinterpret_cast<const char*>(names.data()), names.size() * sizeof(wchar_t));
    void* remote = program.remoteBytes(block.data(), block.size());
    PostMessageW(program.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
}

// A close asked for while a copy run goes on closes the window only after
// the run and its done notice; a list dropped meanwhile is not taken.
TEST_F(EndToEnd, closingDuringACopyRunWaitsForTheRunAndItsNotice) {
    TempFolder folder;
    std::wstring lines;
    for (int i = 0; i < 2000; ++i)
        lines += (folder.root() / (L"saknas-" + std::to_wstring(i) + L".jpg")).wstring() + L"\r\n";
    const fs::path list = folder.root() / L"lista.txt";
    writeFile(list, "\xEF\xBB\xBF" + utf8(lines));
    Fennotra program;
    ASSERT_NE(program.window(), nullptr);
    load(program, list);
    chooseInFolderChooser(program, folder.root());
    HWND question = program.waitForBox(L"Fråga");
    ASSERT_NE(question, nullptr);
    answer(question, IDYES);
    const fs::path other = folder.root() / L"annan.txt";
    writeFile(other, "a.jpg\r\n");
    drop(program, {other.wstring()});
    PostMessageW(program.window(), WM_CLOSE, 0, 0);

    HWND done = program.waitForBox(L"Information");
    ASSERT_NE(done, nullptr) << "the window closed before the done notice";
    EXPECT_TRUE(IsWindowVisible(program.window()));
    const std::vector<std::wstring> rows = program.entries();
    ASSERT_EQ(rows.size(), 2000u);
    EXPECT_EQ(rows.back().rfind(L"ERROR - file not found: ", 0), 0u);
    answer(done, IDOK);
    EXPECT_TRUE(program.exited());
}

// The clipboard's Unicode text as any program reads it.
std::wstring clipboardText() {
    if (!OpenClipboard(nullptr))
        return L"<clipboard busy>";
    std::wstring text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* characters = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = characters;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void emptyClipboard() {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

void bringToFront(const Fennotra& program) {
    SetForegroundWindow(program.window());
    ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == program.window(); }));
}

void rightClick(int x, int y) {
    movePointer(x, y);
    INPUT buttons[2] = {};
    buttons[0].type = buttons[1].type = INPUT_MOUSE;
    buttons[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    buttons[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    SendInput(2, buttons, sizeof(INPUT));
}

// The pop-up menu the window shows, whoever's it is: the test has none.
HWND waitForMenu() {
    HWND menu = nullptr;
    waitUntil([&] {
        menu = FindWindowW(L"#32768", nullptr);
        return menu && IsWindowVisible(menu);
    });
    return menu;
}

// Row `row` of the list on the screen, the list scrolled to its top.
RECT rowOnScreen(const Fennotra& program, int row) {
    HWND list = program.control(kListBox1);
    const auto height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    RECT client{};
    GetClientRect(list, &client);
    RECT rect = {0, row * height, client.right, (row + 1) * height};
    MapWindowPoints(list, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// How many pixels of the screen's rectangle are a clear red.
int redPixels(const RECT& area) {
    int red = 0;
    forEachPixel(area, [&](int, int, bool isRed) { red += isRed; });
    return red;
}

// A report with failures, as a run leaves it; the name with a letter
// beyond ASCII and the empty line must survive the way round.
const std::vector<std::wstring> kReport = {L"ERROR - file not found: C:\\bilder\\saknas.jpg",
                                           L"OK - file: C:\\a.jpg deleted", L"b\u00F6.jpg", L"",
                                           L"ERROR - can not delete file: C:\\l\u00E5st.jpg"};

std::string reportFile() {
    std::string bytes = "\xEF\xBB\xBF";
    for (const std::wstring& line : kReport)
        bytes += utf8(line) + "\r\n";
    return bytes;
}

std::wstring joined(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L"\r\n";
    return text;
}

// Started on a list named on the command line, the report's lines are
// drawn (errors in red), copied and saved through the real save dialog, which
// asks before it replaces the file; the saved file loads back.
TEST_F(EndToEnd, theReportIsShownCopiedAndSavedAndLoadsBack) {
    TempFolder folder;
    const fs::path list = folder.root() / L"rapport.txt";
    writeFile(list, reportFile());
    Fennotra program(SW_SHOWNORMAL, list.wstring());
    ASSERT_NE(program.window(), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return textOf(program.control(kLabel1)) == L"5 bilder i vald fil:";
    })) << utf8(textOf(program.control(kLabel1)));
    ASSERT_EQ(program.entries(), kReport);
    bringToFront(program);

    // The error rows show red, the others none.
    EXPECT_TRUE(waitUntil([&] { return redPixels(rowOnScreen(program, 0)) > 10; }))
        << "the ERROR row is not drawn in red";
    EXPECT_GT(redPixels(rowOnScreen(program, 4)), 10);
    EXPECT_EQ(redPixels(rowOnScreen(program, 1)), 0);
    EXPECT_EQ(redPixels(rowOnScreen(program, 2)), 0);

    // Ctrl+C copies the selected line.
    emptyClipboard();
    SendMessageW(program.control(kListBox1), LB_SETCURSEL, 2, 0);
    press({VK_CONTROL, 'C'});
    EXPECT_TRUE(waitUntil([&] { return clipboardText() == kReport[2]; })) << utf8(clipboardText());

    // A right click selects the row under the pointer; the menu's second
    // item copies every line.
    const RECT first = rowOnScreen(program, 1);
    rightClick(first.left + 20, (first.top + first.bottom) / 2);
    ASSERT_NE(waitForMenu(), nullptr) << "no context menu";
    EXPECT_EQ(SendMessageW(program.control(kListBox1), LB_GETCURSEL, 0, 0), 1);
    press({VK_DOWN});
    press({VK_DOWN});
    press({VK_RETURN});
    EXPECT_TRUE(waitUntil([&] { return clipboardText() == joined(kReport); }))
        << utf8(clipboardText());

    // From the keyboard: Tab to the list, then Shift+F10.
    ASSERT_TRUE(waitUntil([&] {
        return !FindWindowW(L"#32768", nullptr) ||
               !IsWindowVisible(FindWindowW(L"#32768", nullptr));
    }));
    SendMessageW(program.control(kListBox1), LB_SETCURSEL, 0, 0);
    press({VK_TAB});
    press({VK_SHIFT, VK_F10});
    ASSERT_NE(waitForMenu(), nullptr) << "Shift+F10 brings no context menu";
    press({VK_ESCAPE});

    // Ctrl+S: the save dialog; the file there is replaced after a Yes.
    const fs::path saved = folder.root() / L"sparad.txt";
    writeFile(saved, "old");
    ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == program.window(); }));
    press({VK_CONTROL, 'S'});
    HWND dialog = program.waitForDialog([](HWND found) { return fileNameField(found) != nullptr; });
    ASSERT_NE(dialog, nullptr) << "no save dialog";
    typeAndConfirm(dialog, saved.wstring());
    HWND replace = program.waitForDialog(
        [&](HWND found) { return found != dialog && fileNameField(found) == nullptr; });
    ASSERT_NE(replace, nullptr) << "no question before the file is replaced";
    EXPECT_EQ(readFile(saved), "old");
    answer(replace, IDYES);
    ASSERT_TRUE(program.waitGone(dialog));
    // Waiting reads only the size: a reader holding the file open would make
    // the save's rename over it fail with a sharing violation.
    std::error_code unreadable;
    ASSERT_TRUE(waitUntil([&] { return fs::file_size(saved, unreadable) == reportFile().size(); }))
        << readFile(saved);
    EXPECT_EQ(readFile(saved), reportFile());

    load(program, saved);
    ASSERT_TRUE(waitUntil([&] { return program.entries() == kReport; }));
}

TEST_F(EndToEnd, aMissingListNamedOnTheCommandLineIsShownAndTheWindowStays) {
    TempFolder folder;
    const fs::path missing = folder.root() / L"saknas.txt";
    Fennotra program(SW_SHOWNORMAL, missing.wstring());
    ASSERT_NE(program.window(), nullptr);
    HWND box = program.waitForBox(L"Fennotra");
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(boxText(box).rfind(L"Cannot open file \"" + missing.wstring() + L"\". ", 0), 0u)
        << utf8(boxText(box));
    answer(box, IDOK);
    ASSERT_TRUE(program.waitGone(box));
    EXPECT_TRUE(IsWindowVisible(program.window()));
    EXPECT_EQ(textOf(program.control(kLabel1)), L"Bilder i vald fil:");
}

// The open dialog's name field as it comes up, then cancelled. The click
// queues behind any drop posted before it.
std::wstring nameOfferedByOpenDialog(const Fennotra& program) {
    HWND dialog = openDialog(program);
    if (!dialog)
        return L"<no open dialog>";
    const std::wstring shown = textOf(fileNameField(dialog));
    click(GetDlgItem(dialog, IDCANCEL));
    program.waitGone(dialog);
    return shown;
}

// One dropped file loads as the open dialog's choice and is remembered for
// the dialog; a drop of two files is not taken.
TEST_F(EndToEnd, aDroppedListFileLoads) {
    TempFolder folder;
    const fs::path first = folder.root() / L"f\u00F6rsta.txt";
    const fs::path second = folder.root() / L"andra.txt";
    writeFile(first, "a.jpg\r\nb.jpg\r\n");
    writeFile(second, "c.jpg\r\n");
    Fennotra program;
    ASSERT_NE(program.window(), nullptr);

    drop(program, {first.wstring(), second.wstring()});
    EXPECT_EQ(nameOfferedByOpenDialog(program), L"");
    EXPECT_EQ(textOf(program.control(kLabel1)), L"Bilder i vald fil:");

    drop(program, {first.wstring()});
    ASSERT_TRUE(waitUntil([&] {
        return textOf(program.control(kLabel1)) == L"2 bilder i vald fil:";
    })) << utf8(textOf(program.control(kLabel1)));
    EXPECT_EQ(program.entries(), (std::vector<std::wstring>{L"a.jpg", L"b.jpg"}));
    const std::wstring shown = nameOfferedByOpenDialog(program);
    EXPECT_TRUE(shown == first.wstring() || shown == first.filename().wstring()) << utf8(shown);

    drop(program, {(folder.root() / L"saknas.txt").wstring()});
    HWND box = program.waitForBox(L"Fennotra");
    ASSERT_NE(box, nullptr) << "no error box for a dropped missing file";
    answer(box, IDOK);
    ASSERT_TRUE(program.waitGone(box));
    EXPECT_EQ(program.entries(), (std::vector<std::wstring>{L"a.jpg", L"b.jpg"}));
}

// Answers the delete run's two questions with Yes and waits for its notice.
HWND deleteAfterTwoYes(const Fennotra& program) {
    click(program.control(kBitBtn3));
    HWND question = program.waitForBox(L"Fråga");
    if (!question)
        return nullptr;
    answer(question, IDYES);
    program.waitGone(question);
    HWND second = program.waitForDialog([](HWND box) {
        return boxText(box) == L"OBS! Alla filer i listan raderas!\r\rFortsätta?";
    });
    if (!second)
        return nullptr;
    answer(second, IDYES);
    return program.waitForBox(L"Information");
}

// Relative names resolve against the folder the program was started in,
// whatever folders its dialogs visit: the system's file dialogs move the
// current folder unless told not to. A list in rel\A naming x.jpg and y.jpg
// is loaded, the open dialog browses to rel\B and is cancelled, a copy goes
// through the folder chooser and the report is saved into rel\B: the copy
// and then the delete take the start folder's files, and no others.
TEST_F(EndToEnd, relativeNamesStayWithTheFolderTheProgramStartedIn) {
    TempFolder folder;
    const fs::path start = folder.root() / L"start";
    const fs::path a = folder.root() / L"rel" / L"A";
    const fs::path b = folder.root() / L"rel" / L"B";
    const fs::path out = folder.root() / L"ut";
    for (const fs::path& at : {start, a, b})
        for (const wchar_t* name : {L"x.jpg", L"y.jpg"})
            writeFile(at / name, utf8(at.filename().wstring() + L"/" + name));
    fs::create_directories(out);
    const fs::path list = a / L"rel.txt";
    writeFile(list, "x.jpg\r\ny.jpg\r\n");

    Fennotra program(SW_SHOWNORMAL, L"", start.wstring());
    ASSERT_NE(program.window(), nullptr);
    load(program, list);
    ASSERT_EQ(program.entries(), (std::vector<std::wstring>{L"x.jpg", L"y.jpg"}));
    HWND dialog = openDialog(program);
    ASSERT_NE(dialog, nullptr);
    typeAndConfirm(dialog, b.wstring()); // a folder's name browses into it
    click(GetDlgItem(dialog, IDCANCEL));
    ASSERT_TRUE(program.waitGone(dialog));

    chooseInFolderChooser(program, out);
    HWND question = program.waitForBox(L"Fråga");
    ASSERT_NE(question, nullptr);
    answer(question, IDYES);
    HWND done = program.waitForBox(L"Information");
    ASSERT_NE(done, nullptr);
    const std::wstring target = out.wstring() + L"\\";
    EXPECT_EQ(program.entries(),
              (std::vector<std::wstring>{L"OK - file: x.jpg copied to " + target + L"x.jpg",
                                         L"OK - file: y.jpg copied to " + target + L"y.jpg"}));
    EXPECT_EQ(readFile(out / L"x.jpg"), "start/x.jpg");
    answer(done, IDOK);
    ASSERT_TRUE(program.waitGone(done));

    bringToFront(program);
    press({VK_CONTROL, 'S'});
    dialog = program.waitForDialog([](HWND found) { return fileNameField(found) != nullptr; });
    ASSERT_NE(dialog, nullptr) << "no save dialog";
    typeAndConfirm(dialog, (b / L"rapport.txt").wstring());
    ASSERT_TRUE(program.waitGone(dialog));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(b / L"rapport.txt"); }));

    load(program, list);
    ASSERT_EQ(program.entries(), (std::vector<std::wstring>{L"x.jpg", L"y.jpg"}));
    done = deleteAfterTwoYes(program);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(program.entries(), (std::vector<std::wstring>{L"OK - file: x.jpg deleted",
                                                            L"OK - file: y.jpg deleted"}));
    EXPECT_FALSE(fs::exists(start / L"x.jpg"));
    EXPECT_FALSE(fs::exists(start / L"y.jpg"));
    for (const fs::path& at : {a, b})
        for (const wchar_t* name : {L"x.jpg", L"y.jpg"})
            EXPECT_EQ(readFile(at / name), utf8(at.filename().wstring() + L"/" + name));
    answer(done, IDOK);
}

} // namespace
} // namespace fennotra::win32
