// The Windows installer as a user meets it, under Wine: a silent install puts
// the program, its Start menu link, its entry in the installed programs and
// "Open with" for .txt in place, the installed program starts on a list named
// on its command line, and the silent uninstall takes away all of it and
// nothing else. Wine's user is an administrator, so a plain /S installs for
// all users; /CurrentUser is the install of a user without those rights.
#include "tests/win32/wine_driver.h"
#include "ui/win32/control_ids.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <string>
#include <vector>

namespace fennotra::installer {
namespace {

namespace fs = std::filesystem;
using driver::kDeadline;
using driver::utf8;
using driver::waitUntil;
using driver::wide;
using win32::kEntryTextCapacity;
using win32::kEntryTextForTestsMessage;
using win32::kListBox1;
using win32::kWindowClass;

constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fennotra";
constexpr wchar_t kLinkName[] = L"Karvelund flytta bilder.lnk";

fs::path knownFolder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    fs::path folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK)
        folder = path;
    CoTaskMemFree(path);
    return folder;
}

// Runs a command line to its end; the exit code, or -1 when it did not start
// or end in time.
long run(std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(
                                                  std::chrono::milliseconds(kDeadline).count())) ==
        WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

// A string value, or nothing when the value or its key is missing.
std::optional<std::wstring> regString(HKEY root, const std::wstring& key, const wchar_t* name) {
    wchar_t buffer[2048];
    DWORD bytes = sizeof(buffer);
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

bool regValueExists(HKEY root, const std::wstring& key, const wchar_t* name) {
    return RegGetValueW(root, key.c_str(), name, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

// What an install may touch, each key, value, file and folder as one line
// with its contents, so that a diff names what changed.
using Snapshot = std::map<std::wstring, std::wstring>;

// Down to `depth` levels below the key.
void addKey(Snapshot& into, HKEY root, const std::wstring& name, const std::wstring& shown,
            int depth = 1000) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    into[shown] = L"(key)";
    std::vector<std::wstring> children;
    for (DWORD i = 0;; ++i) {
        wchar_t value[512];
        DWORD valueLength = 512;
        DWORD type = 0;
        BYTE data[4096];
        DWORD dataBytes = sizeof(data);
        const LONG status =
            RegEnumValueW(key, i, value, &valueLength, nullptr, &type, data, &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        std::wstring shownData = L"type " + std::to_wstring(type) + L": ";
        if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ))
            shownData += std::wstring(reinterpret_cast<const wchar_t*>(data),
                                      wcsnlen(reinterpret_cast<const wchar_t*>(data),
                                              dataBytes / sizeof(wchar_t)));
        else
            shownData += std::to_wstring(dataBytes) + L" bytes";
        into[shown + L" = " + value] = shownData;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t child[512];
        DWORD length = 512;
        if (RegEnumKeyExW(key, i, child, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        children.emplace_back(child);
    }
    RegCloseKey(key);
    if (depth == 0)
        return;
    for (const std::wstring& child : children) {
        // The registrations of COM, thousands of keys, are read a level deep.
        const bool com = name == L"Software\\Classes" &&
                         (child == L"CLSID" || child == L"Interface" || child == L"TypeLib");
        addKey(into, root, name + L"\\" + child, shown + L"\\" + child, com ? 1 : depth - 1);
    }
}

void addFolder(Snapshot& into, const fs::path& folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        into[it->path().wstring()] = it->is_directory(ignored)
                                         ? L"(folder)"
                                         : std::to_wstring(it->file_size(ignored));
    }
}

// Wine's desktop may be the Unix home folder, where other programs come and
// go: only its shortcuts count.
void addLinks(Snapshot& into, const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == L".lnk")
            into[it->path().wstring()] = L"(link)";
}

// Wine has no folder of per-user programs; the installer then takes the one
// Windows uses.
fs::path userProgramFiles() {
    fs::path folder = knownFolder(FOLDERID_UserProgramFiles);
    return folder.empty() ? knownFolder(FOLDERID_LocalAppData) / L"Programs" : folder;
}

// The places where installers leave things: the programs folders, the Start
// menus and desktops, the user's whole registry (but Wine's own keys, which
// Wine writes as it pleases) and the machine's classes and installed
// programs.
Snapshot snapshot() {
    Snapshot s;
    for (const fs::path& folder :
         {userProgramFiles(), knownFolder(FOLDERID_ProgramFiles), knownFolder(FOLDERID_Programs),
          knownFolder(FOLDERID_CommonPrograms)})
        addFolder(s, folder);
    for (REFKNOWNFOLDERID id : {FOLDERID_Desktop, FOLDERID_PublicDesktop})
        addLinks(s, knownFolder(id));
    addKey(s, HKEY_CURRENT_USER, L"Software", L"HKCU\\Software");
    std::erase_if(s, [](const auto& entry) {
        return entry.first.starts_with(L"HKCU\\Software\\Wine");
    });
    for (const wchar_t* key : {L"Software\\Classes",
                               L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                               L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths"})
        addKey(s, HKEY_LOCAL_MACHINE, key, std::wstring(L"HKLM\\") + key);
    return s;
}

std::string differences(const Snapshot& before, const Snapshot& after) {
    std::string text;
    for (const auto& [name, value] : before)
        if (auto it = after.find(name); it == after.end())
            text += "gone: " + utf8(name) + "\n";
        else if (it->second != value)
            text += "changed: " + utf8(name) + " (" + utf8(value) + " -> " + utf8(it->second) +
                    ")\n";
    for (const auto& [name, value] : after)
        if (!before.count(name))
            text += "left: " + utf8(name) + " (" + utf8(value) + ")\n";
    return text;
}

std::wstring fileVersion(const fs::path& file) {
    DWORD ignored = 0;
    std::vector<BYTE> block(GetFileVersionInfoSizeW(file.c_str(), &ignored));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (block.empty() ||
        !GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
        return L"";
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

// Where a shortcut leads, as the shell reads it.
fs::path linkTarget(const fs::path& link) {
    IShellLinkW* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IShellLinkW, reinterpret_cast<void**>(&shellLink))))
        return {};
    IPersistFile* file = nullptr;
    wchar_t target[MAX_PATH] = L"";
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)))
            shellLink->GetPath(target, MAX_PATH, nullptr, 0);
        file->Release();
    }
    shellLink->Release();
    return target;
}

// The installed program, started as "Open with" starts it: on one list.
class Started {
public:
    Started(const fs::path& exe, const fs::path& list) {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        std::wstring commandLine = L"\"" + exe.wstring() + L"\" \"" + list.wstring() + L"\"";
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process_))
            return;
        waitUntil([this] {
            return (window_ = driver::findTop(process_.dwProcessId, kWindowClass)) != nullptr;
        });
    }
    ~Started() {
        if (!process_.hProcess)
            return;
        if (window_)
            PostMessageW(window_, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 30000);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    HWND window() const { return window_; }

    // The list box keeps no rows: each is read through the window's own
    // message into a buffer in its process.
    std::vector<std::wstring> rows() const {
        const UINT message = RegisterWindowMessageW(kEntryTextForTestsMessage);
        const auto count = SendMessageW(GetDlgItem(window_, kListBox1), LB_GETCOUNT, 0, 0);
        const SIZE_T bytes = kEntryTextCapacity * sizeof(wchar_t);
        void* remote = VirtualAllocEx(process_.hProcess, nullptr, bytes, MEM_COMMIT | MEM_RESERVE,
                                      PAGE_READWRITE);
        std::vector<std::wstring> rows;
        std::vector<wchar_t> local(kEntryTextCapacity);
        for (LRESULT i = 0; i < count; ++i) {
            SendMessageW(window_, message, i, reinterpret_cast<LPARAM>(remote));
            ReadProcessMemory(process_.hProcess, remote, local.data(), bytes, nullptr);
            rows.emplace_back(local.data());
        }
        VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
        return rows;
    }

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

struct Mode {
    const char* name;
    const wchar_t* switches;
    HKEY root;
    fs::path (*programFiles)();
    KNOWNFOLDERID startMenu;
};

fs::path machineProgramFiles() {
    return knownFolder(FOLDERID_ProgramFiles);
}

class SilentInstall : public ::testing::TestWithParam<Mode> {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // What Windows has and a fresh Wine prefix lacks: the per-user
        // programs folder and the keys above the ones installed, which the
        // uninstaller leaves.
        fs::create_directories(userProgramFiles());
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            for (const wchar_t* key : {L"Software\\Classes\\Applications",
                                       L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
                HKEY made = nullptr;
                RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_READ, nullptr, &made, nullptr);
                RegCloseKey(made);
            }
    }
};

TEST_P(SilentInstall, putsEverythingInPlaceAndTheUninstallTakesAllOfItAway) {
    const Mode mode = GetParam();
    const std::wstring installer = wide(FENNOTRA_INSTALLER);
    const fs::path folder = mode.programFiles() / L"Fennotra";
    const fs::path exe = folder / L"Fennotra.exe";
    const fs::path link = knownFolder(mode.startMenu) / kLinkName;
    // The default program for .txt, merged and in the hive installed to
    // (Wine's merged view leaves out the user's).
    const auto defaultProgram = [&] {
        return std::pair(regString(HKEY_CLASSES_ROOT, L".txt", nullptr),
                         regString(mode.root, L"Software\\Classes\\.txt", nullptr));
    };
    const auto defaultBefore = defaultProgram();
    const Snapshot before = snapshot();
    ASSERT_FALSE(fs::exists(folder)) << "installed already: " << utf8(folder.wstring());

    ASSERT_EQ(run(L"\"" + installer + L"\" /S " + mode.switches), 0);

    // The program, its uninstaller and the Start menu link to it.
    EXPECT_TRUE(fs::is_regular_file(exe)) << utf8(exe.wstring());
    EXPECT_TRUE(fs::is_regular_file(folder / L"Uninstall.exe"));
    ASSERT_TRUE(fs::is_regular_file(link)) << utf8(link.wstring());
    EXPECT_EQ(linkTarget(link), exe);

    // The entry in the installed programs, in the mode's own hive.
    const std::wstring version = fileVersion(exe);
    ASSERT_FALSE(version.empty()) << "no version block in the installed program";
    EXPECT_EQ(regString(mode.root, kUninstallKey, L"DisplayName"), L"Karvelund flytta bilder");
    EXPECT_EQ(regString(mode.root, kUninstallKey, L"DisplayVersion"), version);
    EXPECT_EQ(regString(mode.root, kUninstallKey, L"Publisher"), L"Karvelund");
    EXPECT_EQ(regString(mode.root, kUninstallKey, L"InstallLocation"), folder.wstring());
    const auto uninstall = regString(mode.root, kUninstallKey, L"UninstallString");
    EXPECT_EQ(uninstall.value_or(L"").rfind(L"\"" + (folder / L"Uninstall.exe").wstring() + L"\"", 0),
              0u)
        << utf8(uninstall.value_or(L"(none)"));
    const HKEY other = mode.root == HKEY_CURRENT_USER ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    EXPECT_FALSE(regValueExists(other, kUninstallKey, L"DisplayName")) << "written to both hives";

    // "Open with" offers it for .txt; the default program stays.
    EXPECT_TRUE(regValueExists(mode.root, L"Software\\Classes\\.txt\\OpenWithProgids",
                               L"Fennotra.List"));
    EXPECT_EQ(regString(mode.root, L"Software\\Classes\\Fennotra.List\\shell\\open\\command",
                        nullptr),
              L"\"" + exe.wstring() + L"\" \"%1\"");
    EXPECT_EQ(defaultProgram(), defaultBefore);

    // The installed program starts on a list named on its command line.
    {
        const fs::path list = fs::temp_directory_path() / L"fennotra-installer-list.txt";
        std::ofstream(list, std::ios::binary)
            << "\xEF\xBB\xBF" "C:\\bilder\\a.jpg\r\nC:\\bilder\\\xC3\xA5.jpg\r\n";
        {
            Started program(exe, list);
            ASSERT_NE(program.window(), nullptr) << "the installed Fennotra.exe showed no window";
            const std::vector<std::wstring> expected{L"C:\\bilder\\a.jpg", L"C:\\bilder\\\u00E5.jpg"};
            EXPECT_TRUE(waitUntil([&] { return program.rows() == expected; }))
                << program.rows().size() << " rows";
        }
        fs::remove(list);
    }

    // The silent uninstall hands over to a copy of itself and returns at
    // once: its work is done when its last step, the .txt value, is undone
    // (the full comparison, slow under Wine, then waits for the rest).
    const auto quiet = regString(mode.root, kUninstallKey, L"QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    ASSERT_EQ(run(*quiet), 0);
    EXPECT_TRUE(waitUntil([&] {
        return !regValueExists(mode.root, L"Software\\Classes\\.txt\\OpenWithProgids",
                               L"Fennotra.List");
    }));
    Snapshot after;
    EXPECT_TRUE(waitUntil([&] { return (after = snapshot()) == before; }))
        << differences(before, after);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SilentInstall,
    ::testing::Values(Mode{"currentUser", L"/CurrentUser", HKEY_CURRENT_USER, userProgramFiles,
                           FOLDERID_Programs},
                      Mode{"allUsers", L"", HKEY_LOCAL_MACHINE, machineProgramFiles,
                           FOLDERID_CommonPrograms}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fennotra::installer
