// The Win32 file operations against the real system: Windows separators,
// Windows error codes and the system's own error texts.
#include "fs/fs.h"
#include "fs/win32_internal.h"
#include "tests/fs/block_bytes.h"
#include "tests/support/temp_tree.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace fennotra::fs {
namespace {

using namespace std::string_literals;
using testing::TempTree;
using testing::u16;

constexpr ErrorCode kFileNotFound = 2;
constexpr ErrorCode kPathNotFound = 3;
constexpr ErrorCode kAccessDenied = 5;
constexpr ErrorCode kSharingViolation = 32;
constexpr ErrorCode kFileExists = 80;

std::string trace(std::u16string_view text) {
    std::string quoted = "\"";
    quoted += text::toUtf8(text);
    quoted += '"';
    return quoted;
}

// Another process's handle on a file, with the sharing it allows others.
class HeldOpen {
public:
    HeldOpen(const std::filesystem::path& file, DWORD access, DWORD sharing)
        : handle_(
              ::CreateFileW(file.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "cannot hold " << file.string();
    }
    ~HeldOpen() {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    HANDLE handle_;
};

// ---- What only Wine's Unix side can make: a symbolic link, a full disk ----

// The Unix name of a Windows path; nothing outside Wine.
std::optional<std::string> unixName(const std::filesystem::path& path) {
    using Function = char*(CDECL*)(const wchar_t*);
    const auto function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* name = function ? function(path.c_str()) : nullptr;
    if (!name)
        return std::nullopt;
    std::string result(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

// Runs a Unix shell command from under Wine and returns its exit status as
// text. Wine starts a Unix program from CreateProcessW but gives no handle to
// wait on, so the command leaves its status in `statusFile` by a rename, and
// that is waited for (generously: other builds share the machine).
std::string runUnix(const std::string& command, const std::filesystem::path& statusFile) {
    const auto status = unixName(statusFile);
    if (!status)
        return "not under Wine";
    std::wstring line = L"Z:\\bin\\sh -c \"";
    for (const char c : command + "; echo $? > '" + *status + ".new' && mv '" + *status +
                            ".new' '" + *status + "'")
        line += static_cast<wchar_t>(c);
    line += L'"';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return "cannot start /bin/sh";
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(statusFile)) {
        if (std::chrono::steady_clock::now() > deadline)
            return "no answer from /bin/sh";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string answer = testing::readBytes(statusFile);
    std::filesystem::remove(statusFile);
    while (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer;
}

// A tmpfs of a few bytes over a folder of the tree, for as long as it lives.
class SmallDisk {
public:
    SmallDisk(const TempTree& tree, std::string_view folder, std::size_t bytes)
        : statusFile_(tree.path("mount-status")) {
        const auto at = unixName(tree.mkdir(folder));
        if (!at) {
            whyNot_ = "not under Wine";
            return;
        }
        at_ = *at;
        const std::string status =
            runUnix("mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs '" + at_ + "'",
                    statusFile_);
        if (status != "0")
            whyNot_ = "cannot mount a tmpfs (needs root): " + status;
    }
    ~SmallDisk() {
        if (whyNot_.empty())
            runUnix("umount '" + at_ + "'", statusFile_);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& whyNot() const { return whyNot_; }
    bool makeReadOnly() const {
        return runUnix("mount -o remount,ro '" + at_ + "'", statusFile_) == "0";
    }

private:
    std::filesystem::path statusFile_;
    std::string at_;
    std::string whyNot_;
};

// Symbolic links `link` to `target` (relative to the link's folder): the
// system's own where it makes one, else Unix links under Wine, which Wine
// shows as the plain files they lead to. Wine cannot remove those (it would
// remove their targets, over and over as the tree's removal lists them again),
// so they go through Unix before the tree goes.
class FileLinks {
public:
    explicit FileLinks(const TempTree& tree) : tree_(tree) {}
    ~FileLinks() {
        for (const std::string& link : unixLinks_)
            runUnix("rm -f '" + link + "'", tree_.path("rm-status"));
    }
    FileLinks(const FileLinks&) = delete;
    FileLinks& operator=(const FileLinks&) = delete;

    // False where no link can be made.
    bool make(std::string_view link, std::string_view target);

private:
    const TempTree& tree_;
    std::vector<std::string> unixLinks_;
};

bool FileLinks::make(std::string_view link, std::string_view target) {
    const TempTree& tree = tree_;
    constexpr DWORD kUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const std::u16string wideTarget = testing::u16(target);
    ::CreateSymbolicLinkW(tree.path(link).c_str(),
                          reinterpret_cast<const wchar_t*>(wideTarget.c_str()), kUnprivileged);
    const DWORD attributes = ::GetFileAttributesW(tree.path(link).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    // From the folder's Unix name: Wine would look the link's own name up
    // without case and give the file it is to lead to.
    const std::filesystem::path linkPath = tree.path(link);
    const auto folder = unixName(linkPath.parent_path());
    const std::u8string name = linkPath.filename().u8string();
    const auto at =
        folder ? std::optional<std::string>(*folder + "/" + std::string(name.begin(), name.end()))
               : std::nullopt;
    std::string unixTarget(target);
    std::replace(unixTarget.begin(), unixTarget.end(), '\\', '/');
    if (!at || runUnix("ln -s '" + unixTarget + "' '" + *at + "'", tree.path("ln-status")) != "0")
        return false;
    unixLinks_.push_back(*at);
    return true;
}

// A copy stopped once its data is complete, right before it takes its name,
// for `meanwhile` to look or to race it.
Result copyStoppedBeforeItsName(std::u16string_view source, std::u16string_view destination,
                                const std::function<void()>& meanwhile) {
    Staged staged = stageCopy(source, destination);
    if (!staged.copy)
        return staged.result;
    meanwhile();
    return staged.copy->publish();
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace(name.begin(), name.end());
    }
    return names;
}

void makeReadOnly(const std::filesystem::path& file) {
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
}

TEST(WindowsPaths, fullPathResolvesAgainstTheCurrentFolderWithoutLimit) {
    const std::u16string cwd = u16(std::filesystem::current_path());
    const std::u16string prefix = cwd.back() == u'\\' ? cwd : cwd + u"\\";
    // Longer than MAX_PATH: the result must not be cut at the first buffer size.
    const std::u16string longName(300, u'n');
    const struct {
        std::u16string input;
        std::u16string expected;
    } cases[] = {
        {u"a.jpg", prefix + u"a.jpg"},
        {u"sub\\..\\b.jpg", prefix + u"b.jpg"},
        {u"C:\\x\\.\\y\\..\\z.jpg", u"C:\\x\\z.jpg"},
        {u"C:/x/y.jpg", u"C:\\x\\y.jpg"},
        {longName, prefix + longName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.input));
        EXPECT_EQ(fullPath(c.input), c.expected);
    }
}

// A call told too small a buffer answers the size it needs, its terminator
// included; one that fits answers the length without it.
TEST(WindowsPaths, aTextOfAnyLengthIsReadWhole) {
    for (const std::size_t length :
         {std::size_t{1}, std::size_t{MAX_PATH - 1}, std::size_t{MAX_PATH}, std::size_t{1000}}) {
        SCOPED_TRACE(length);
        const std::u16string text(length, u'x');
        int calls = 0;
        const auto read = textOfNeededLength([&](wchar_t* buffer, DWORD size) -> DWORD {
            ++calls;
            if (size <= text.size())
                return static_cast<DWORD>(text.size() + 1);
            std::copy(text.begin(), text.end(), buffer);
            buffer[text.size()] = L'\0';
            return static_cast<DWORD>(text.size());
        });
        EXPECT_EQ(read, text);
        EXPECT_EQ(calls, length < MAX_PATH ? 1 : 2);
    }
    EXPECT_EQ(textOfNeededLength([](wchar_t*, DWORD) -> DWORD { return 0; }), std::nullopt);
}

TEST(WindowsErrors, systemTextIsTheSystemWordingWithoutItsEnding) {
    for (ErrorCode code : {kFileExists, kAccessDenied, kFileNotFound, kPathNotFound}) {
        SCOPED_TRACE(code);
        wchar_t raw[512] = {};
        const DWORD rawLength =
            ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, raw, static_cast<DWORD>(std::size(raw)), nullptr);
        ASSERT_GT(rawLength, 0u);
        const std::u16string full(reinterpret_cast<const char16_t*>(raw), rawLength);

        const std::u16string text = systemErrorText(code);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(full.substr(0, text.size()), text) << trace(full);
        EXPECT_NE(text.back(), u'.');
        EXPECT_GT(text.back(), u' ');
        for (char16_t dropped : full.substr(text.size()))
            EXPECT_TRUE(dropped == u'.' || dropped < 33) << trace(full);
    }
}

TEST(WindowsErrors, systemTextIsEmptyForCodesWithoutText) {
    EXPECT_EQ(systemErrorText(99999), u"");
    EXPECT_EQ(systemErrorText(0x2000ABCD), u"");
}

class WindowsFiles : public ::testing::Test {
protected:
    TempTree tree;
    std::u16string at(std::string_view relative) const { return u16(tree.path(relative)); }
};

TEST_F(WindowsFiles, existenceTestCountsRegularFilesOnly) {
    tree.write("a.jpg", "A");
    tree.write("hidden.jpg", "H");
    ::SetFileAttributesW(tree.path("hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
    makeReadOnly(tree.write("protected.jpg", "P"));
    tree.mkdir("folder.jpg");
    const struct {
        std::u16string path;
        bool exists;
    } cases[] = {
        {at("a.jpg"), true},
        {at("hidden.jpg"), true},
        {at("protected.jpg"), true},
        {at("folder.jpg"), false},
        {at("missing.jpg"), false},    // 2
        {at("nowhere\\a.jpg"), false}, // 3
        {at("a?.jpg"), false},         // 123
        {u"", false},
        {at("a.jpg") + u"\0.x"s, false}, // would name a.jpg once cut at the NUL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.path));
        EXPECT_EQ(fileExists(c.path), c.exists);
    }
}

// The temporaries, the saves and the journal's records are made this way:
// a name taken in any way is drawn again, and no one else may open the file.
TEST_F(WindowsFiles, anExclusiveCreateKnowsATakenNameAndSharesWithNoOne) {
    tree.write("taken.jpg", "T");
    tree.mkdir("folder");
    for (const char* name : {"taken.jpg", "folder"}) {
        SCOPED_TRACE(name);
        Handle file;
        EXPECT_EQ(createNewFile(at(name), GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, file), kNameTaken);
        EXPECT_FALSE(file.valid());
    }
    EXPECT_TRUE(testing::fileHolds(tree.path("taken.jpg"), "T"));
    Handle file;
    ASSERT_EQ(createNewFile(at("new.jpg"), GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, file), 0u);
    EXPECT_TRUE(file.valid());
    constexpr DWORD kAnySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const Handle other(::CreateFileW(tree.path("new.jpg").c_str(), GENERIC_READ, kAnySharing,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(other.valid());
    EXPECT_EQ(::GetLastError(), kSharingViolation);
}

TEST_F(WindowsFiles, fileHeldOpenWithoutSharingStillExists) {
    const auto file = tree.write("a.jpg", "A");
    HeldOpen other(file, GENERIC_READ | GENERIC_WRITE, 0);
    EXPECT_TRUE(fileExists(u16(file)));
}

TEST_F(WindowsFiles, linksFollowTheirTargets) {
    tree.write("a.jpg", "A");
    tree.mkdir("folder");
    const struct {
        const char* link;
        const char* target;
        DWORD flags;
        bool exists;
    } cases[] = {
        {"to-file.jpg", "a.jpg", 0, true},
        {"to-missing.jpg", "missing.jpg", 0, false},
        {"to-folder", "folder", SYMBOLIC_LINK_FLAG_DIRECTORY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        constexpr DWORD kUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
        ::CreateSymbolicLinkW(tree.path(c.link).c_str(), tree.path(c.target).c_str(),
                              c.flags | kUnprivileged);
        const DWORD attributes = ::GetFileAttributesW(tree.path(c.link).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            GTEST_SKIP() << "this system made no symbolic link (Wine answers success "
                            "without making one; on Windows it needs developer mode)";
        EXPECT_EQ(fileExists(at(c.link)), c.exists);
    }
    // The link to a folder goes; the folder stays.
    EXPECT_TRUE(deleteFile(at("to-folder")));
    EXPECT_FALSE(std::filesystem::exists(tree.path("to-folder")));
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("folder")));
}

TEST_F(WindowsFiles, copyNeverReplacesAndReportsTheSystemCode) {
    const auto source = tree.write("src\\a.jpg", "new bytes");
    tree.write("out\\taken.jpg", "old");

    EXPECT_TRUE(copyNoOverwrite(u16(source), at("out\\a.jpg")));
    EXPECT_EQ(testing::readBytes(tree.path("out\\a.jpg")), "new bytes");

    const struct {
        std::u16string source;
        std::u16string destination;
        ErrorCode error;
    } failures[] = {
        {u16(source), at("out\\taken.jpg"), kFileExists},
        {u16(source), at("out\\a.jpg"), kFileExists},
        {at("src\\missing.jpg"), at("out\\m.jpg"), kFileNotFound},
        {u16(source), at("nowhere\\a.jpg"), kPathNotFound},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(trace(c.source + u" -> " + c.destination));
        const Result result = copyNoOverwrite(c.source, c.destination);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
    }
    EXPECT_EQ(testing::readBytes(tree.path("out\\taken.jpg")), "old");
}

// A source that ends before the size it had when its copy began fails and
// leaves nothing. Under Wine the Linux file below reports 4096 bytes and holds
// a few, as a file cut short during its copy would.
TEST_F(WindowsFiles, copyOfASourceThatEndsSoonerFailsAndLeavesNothing) {
    const std::wstring shorter = L"Z:\\sys\\devices\\system\\cpu\\online";
    WIN32_FILE_ATTRIBUTE_DATA reported;
    if (!::GetFileAttributesExW(shorter.c_str(), GetFileExInfoStandard, &reported) ||
        reported.nFileSizeLow <= testing::readBytes(shorter).size())
        GTEST_SKIP() << "no file here reports more bytes than it holds";
    tree.mkdir("out");

    const Result result = copyNoOverwrite(u16(shorter), at("out\\online"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, sourceChangedError());
    EXPECT_TRUE(namesIn(tree.path("out")).empty());
}

// The data goes to a hidden temporary beside the destination, and the name
// is taken only once the copy is complete, with the source's time and
// attributes; a name taken meanwhile is refused and nothing stays behind.
TEST_F(WindowsFiles, copyTakesItsNameOnlyWhenCompleteAndKeepsTimeAndAttributes) {
    const std::string content(300 * 1024, 'x');
    const auto source = tree.write("src\\a.jpg", content);
    const FILETIME written{0x12345678, 0x01C00000}; // in 2000
    {
        const HANDLE file = ::CreateFileW(source.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        ASSERT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
        ::CloseHandle(file);
    }
    makeReadOnly(source);
    tree.mkdir("out");

    std::set<std::string> seenBeforePublish;
    std::uintmax_t temporarySize = 0;
    EXPECT_TRUE(copyStoppedBeforeItsName(u16(source), at("out\\a.jpg"), [&] {
        seenBeforePublish = namesIn(tree.path("out"));
        for (const std::string& name : seenBeforePublish)
            temporarySize = std::filesystem::file_size(tree.path("out\\" + name));
    }));
    ASSERT_EQ(seenBeforePublish.size(), 1u);
    const std::string temporary = *seenBeforePublish.begin();
    EXPECT_EQ(temporary.rfind(".a.jpg.fennotra-", 0), 0u) << temporary;
    EXPECT_EQ(temporary.size(), std::string(".a.jpg.fennotra-").size() + 8) << temporary;
    EXPECT_EQ(temporarySize, content.size());

    EXPECT_EQ(namesIn(tree.path("out")), std::set<std::string>{"a.jpg"});
    EXPECT_EQ(testing::readBytes(tree.path("out\\a.jpg")), content);
    WIN32_FILE_ATTRIBUTE_DATA copy;
    ASSERT_TRUE(
        ::GetFileAttributesExW(tree.path("out\\a.jpg").c_str(), GetFileExInfoStandard, &copy));
    EXPECT_EQ(copy.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              DWORD{FILE_ATTRIBUTE_READONLY});
    EXPECT_EQ(::CompareFileTime(&copy.ftLastWriteTime, &written), 0);

    // Another process takes the name while the data is being written.
    const Result raced =
        copyStoppedBeforeItsName(u16(source), at("out\\b.jpg"), [&] { tree.write("out\\b.jpg", "theirs"); });
    EXPECT_FALSE(raced.ok);
    EXPECT_EQ(raced.error, kFileExists);
    EXPECT_EQ(testing::readBytes(tree.path("out\\b.jpg")), "theirs");
    EXPECT_EQ(namesIn(tree.path("out")), (std::set<std::string>{"a.jpg", "b.jpg"}));
}

// A link that leads nowhere holds its name like any file: the copy does not
// take it (Wine shows such a Unix link only in the folder's listing).
TEST_F(WindowsFiles, copyLeavesALinkThatLeadsNowhereInPlace) {
    const auto source = tree.write("src\\a.jpg", "new");
    tree.mkdir("out");
    FileLinks made(tree);
    if (!made.make("out\\a.jpg", "missing.jpg"))
        GTEST_SKIP() << "this system makes no symbolic link";
    const Result result = copyNoOverwrite(u16(source), at("out\\a.jpg"));
    EXPECT_EQ(result.error, kFileExists);
    // Wine lists no link that leads nowhere; its Unix side still shows it.
    const auto unixLink = unixName(tree.path("out\\a.jpg"));
    if (unixLink)
        EXPECT_EQ(runUnix("test -L '" + *unixLink + "'", tree.path("test-status")), "0");
    else
        EXPECT_TRUE(std::filesystem::is_symlink(tree.path("out\\a.jpg")));
    for (const std::string& name : namesIn(tree.path("out")))
        EXPECT_EQ(name, "a.jpg") << "nothing but the link";
}

// A disk that fills up during a copy keeps no part of it under any name.
TEST_F(WindowsFiles, aFullDiskLeavesNoPartialCopy) {
    const std::string content(1200 * 1024, 'p');
    const auto first = tree.write("src\\p1.jpg", content);
    const auto second = tree.write("src\\p2.jpg", content);
    const SmallDisk disk(tree, "out", 2 * 1024 * 1024);
    if (!disk.whyNot().empty())
        GTEST_SKIP() << disk.whyNot();

    EXPECT_TRUE(copyNoOverwrite(u16(first), at("out\\p1.jpg")));
    const Result full = copyNoOverwrite(u16(second), at("out\\p2.jpg"));
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.error, ERROR_DISK_FULL) << text::toUtf8(systemErrorText(full.error));
    EXPECT_EQ(namesIn(tree.path("out")), std::set<std::string>{"p1.jpg"});
}

// NUL, CON, COM1, AUX, LPT1, also with an extension, name devices, never
// files, unless written in the long-path form, where nul.jpg is a file like
// any other and its copy is a file of that name too.
TEST_F(WindowsFiles, deviceNamesAreNoFilesAndLongFormNamesCopyAsFiles) {
    const auto longForm = [this](std::string_view relative) { return u"\\\\?\\" + at(relative); };
    const auto wideName = [](const std::u16string& path) {
        return reinterpret_cast<const wchar_t*>(path.c_str());
    };
    tree.mkdir("src");
    tree.mkdir("out");
    const std::string names[] = {"nul.jpg", "COM1.jpg", "aux.jpg"};
    for (const std::string& name : names) {
        const HANDLE file = ::CreateFileW(wideName(longForm("src\\" + name)), GENERIC_WRITE, 0,
                                          nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        ::WriteFile(file, name.data(), static_cast<DWORD>(name.size()), &written, nullptr);
        ::CloseHandle(file);
    }

    const struct {
        std::u16string path;
        bool exists;
    } cases[] = {
        {at("src\\nul.jpg"), false},
        {longForm("src\\nul.jpg"), true},
        {at("src\\COM1.jpg"), false},
        {longForm("src\\COM1.jpg"), true},
        {u"aux.jpg", false},
        {u"LPT1", false},
        {u"NUL", false},
        {u"CON", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.path));
        EXPECT_EQ(fileExists(c.path), c.exists);
    }

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The destination is written as a run writes it, in the ordinary form.
        EXPECT_TRUE(copyNoOverwrite(longForm("src\\" + name), at("out\\" + name)));
        EXPECT_EQ(testing::readBytes(std::filesystem::path(wideName(longForm("out\\" + name)))),
                  name);
        const Result again = copyNoOverwrite(longForm("src\\" + name), at("out\\" + name));
        EXPECT_EQ(again.error, kFileExists);
    }
    const Result fromDevice = copyNoOverwrite(u"NUL", at("out\\x.jpg"));
    EXPECT_FALSE(fromDevice.ok);
    EXPECT_EQ(namesIn(tree.path("out")).size(), std::size(names));

    // The tree's removal would name the devices.
    for (const char* folder : {"src\\", "out\\"})
        for (const std::string& name : names)
            ::DeleteFileW(wideName(longForm(folder + name)));
}

// Deleting a listed link removes the link or, where the system cannot remove
// a link by itself (Wine with a Unix link), nothing; never the file it leads to.
TEST_F(WindowsFiles, deletingALinkNeverDeletesItsTarget) {
    tree.write("a.jpg", "A");
    tree.write("b.jpg", "B");
    tree.mkdir("sub");
    const struct {
        const char* link;
        const char* target; // from the link's folder
        const char* targetFromRoot;
    } links[] = {
        {"link.jpg", "a.jpg", "a.jpg"},
        {"sub\\b.jpg", "..\\b.jpg", "b.jpg"}, // the same name in another folder
    };
    FileLinks made(tree);
    for (const auto& c : links) {
        SCOPED_TRACE(c.link);
        if (!made.make(c.link, c.target))
            GTEST_SKIP() << "this system makes no symbolic link";
        const Result result = deleteFile(at(c.link));
        EXPECT_TRUE(std::filesystem::exists(tree.path(c.targetFromRoot)));
        if (result.ok)
            EXPECT_FALSE(
                std::filesystem::exists(std::filesystem::symlink_status(tree.path(c.link))));
        else
            EXPECT_EQ(result.error, ERROR_NOT_SUPPORTED);
    }
    EXPECT_EQ(testing::readBytes(tree.path("a.jpg")), "A");
    EXPECT_EQ(testing::readBytes(tree.path("b.jpg")), "B");

    // Names that are no links still go: another case, a hard link.
    tree.write("case.jpg", "C");
    ASSERT_TRUE(
        ::CreateHardLinkW(tree.path("hard.jpg").c_str(), tree.path("a.jpg").c_str(), nullptr));
    EXPECT_TRUE(deleteFile(at("CASE.JPG")));
    EXPECT_TRUE(deleteFile(at("hard.jpg")));
    EXPECT_EQ(namesIn(tree.root()).count("case.jpg"), 0u);
    EXPECT_EQ(namesIn(tree.root()).count("hard.jpg"), 0u);
    EXPECT_EQ(testing::readBytes(tree.path("a.jpg")), "A");
}

// What Wine's Unix side makes that Windows would not let beside each other
// (names told apart by case, a name with a trailing dot), made through it.
bool makeThroughUnix(const TempTree& tree, const std::string& command) {
    return runUnix(command, tree.path("unix-status")) == "0";
}

// A name the system resolves to another file than the one listed: a link
// told apart from its target by case alone, in the same folder or in a folder
// told apart by case; a link into another disk, where under Wine both disks'
// roots show volume serial 0 and file index 1; a name whose trailing dot or
// space the system trims. The delete is refused and every file stays.
TEST_F(WindowsFiles, deletingANameTheSystemResolvesToAnotherFileIsRefused) {
    const auto root = unixName(tree.root());
    if (!root)
        GTEST_SKIP() << "needs Wine's Unix side";
    const std::string r = "cd '" + *root + "' && ";
    const SmallDisk first(tree, "disk1", 1024 * 1024);
    const SmallDisk second(tree, "disk2", 1024 * 1024);
    const struct {
        const char* what;
        std::string make; // from the tree's root, in Unix terms
        const char* listed;
        std::vector<std::pair<const char*, const char*>> kept; // file, bytes
        bool needsDisks = false;
    } scenes[] = {
        {"link differing by case",
         "mkdir c && echo -n x > c/x.jpg && ln -s x.jpg c/X.JPG",
         "c\\X.JPG",
         {{"c\\x.jpg", "x"}, {"c\\X.JPG", "x"}}},
        {"folders differing by case",
         "mkdir f f/pics f/Pics && echo -n p > f/pics/a.jpg && ln -s ../pics/a.jpg f/Pics/a.jpg",
         "f\\Pics\\a.jpg",
         {{"f\\pics\\a.jpg", "p"}, {"f\\Pics\\a.jpg", "p"}}},
        {"link into another disk",
         "echo -n d > disk2/x.jpg && ln -s ../disk2/x.jpg disk1/x.jpg",
         "disk1\\x.jpg",
         {{"disk2\\x.jpg", "d"}, {"disk1\\x.jpg", "d"}},
         true},
        {"trailing dot",
         "mkdir t && echo -n t > t/t.jpg && echo -n dot > 't/t.jpg.'",
         "t\\t.jpg.",
         {{"t\\t.jpg", "t"}, {"t\\t.jpg.", "dot"}}},
        {"trailing space",
         "mkdir s && echo -n s > s/s.jpg && echo -n space > 's/s.jpg '",
         "s\\s.jpg ",
         {{"s\\s.jpg", "s"}, {"s\\s.jpg ", "space"}}},
    };
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.what);
        if (scene.needsDisks && !(first.whyNot().empty() && second.whyNot().empty())) {
            std::cout << "left out: " << first.whyNot() << "\n";
            continue;
        }
        ASSERT_TRUE(makeThroughUnix(tree, r + scene.make));
        const Result result = deleteFile(at(scene.listed));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, ERROR_NOT_SUPPORTED);
        // Read in the long-path form, where no name is trimmed; a link reads as its target.
        for (const auto& [file, bytes] : scene.kept)
            EXPECT_EQ(testing::readBytes(L"\\\\?\\" + tree.path(file).wstring()), bytes) << file;
    }
    // Wine would follow the links when the tree goes.
    makeThroughUnix(tree, r + "rm -rf c f t s disk1/x.jpg disk2/x.jpg");
}

// Started in a process of its own by the test below: a copy that waits for
// ever once its data is complete, before it takes its name, to be killed there.
TEST(WindowsKilledCopy, childCopyThatWaitsBeforeItsName) {
    wchar_t source[MAX_PATH];
    wchar_t destination[MAX_PATH];
    if (!::GetEnvironmentVariableW(L"FENNOTRA_KILLED_COPY_SOURCE", source, MAX_PATH) ||
        !::GetEnvironmentVariableW(L"FENNOTRA_KILLED_COPY_DESTINATION", destination, MAX_PATH))
        GTEST_SKIP() << "runs only when WindowsFiles.aKilledCopyLeavesOnlyItsRecordedTemporary "
                        "starts it";
    copyStoppedBeforeItsName(reinterpret_cast<const char16_t*>(source),
                             reinterpret_cast<const char16_t*>(destination),
                             [] { ::Sleep(INFINITE); });
}

// Copies `source` to `destination` in a child process (the test above),
// waits until its temporary holds all the data, kills it there and gives the
// temporary's name; empty when the copy never got that far. `ignored` is a
// name in the folder that is not the child's.
std::string killCopyOnceComplete(const std::filesystem::path& source,
                                 const std::filesystem::path& destination,
                                 const std::string& ignored = {}) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowsKilledCopy.*";
    ::SetEnvironmentVariableW(L"FENNOTRA_KILLED_COPY_SOURCE", source.c_str());
    ::SetEnvironmentVariableW(L"FENNOTRA_KILLED_COPY_DESTINATION", destination.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                          nullptr, &startup, &child);
    ::SetEnvironmentVariableW(L"FENNOTRA_KILLED_COPY_SOURCE", nullptr);
    ::SetEnvironmentVariableW(L"FENNOTRA_KILLED_COPY_DESTINATION", nullptr);
    if (!started)
        return {};
    const std::uintmax_t size = std::filesystem::file_size(source);
    const std::filesystem::path folder = destination.parent_path();
    std::string temporary;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (temporary.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const std::string& name : namesIn(folder)) {
            std::error_code error;
            if (name != ignored && std::filesystem::file_size(folder / name, error) == size)
                temporary = name;
        }
    }
    ::TerminateProcess(child.hProcess, 1);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    return temporary;
}

// A copy killed at any moment leaves nothing under the photo's name, only its
// hidden temporary, which the next run into the folder removes by the journal;
// a file of the user's with a temporary's name stays.
TEST_F(WindowsFiles, aKilledCopyLeavesOnlyItsRecordedTemporary) {
    const std::string content(64 * 1024, 'k');
    const auto source = tree.write("src\\a.jpg", content);
    const std::string lookAlike = ".a.jpg.fennotra-abcd1234";
    tree.write("out\\" + lookAlike, "mine");

    const std::string temporary = killCopyOnceComplete(source, tree.path("out\\a.jpg"), lookAlike);
    ASSERT_FALSE(temporary.empty()) << "the child's copy never completed its data";
    EXPECT_EQ(temporary.rfind(".a.jpg.fennotra-", 0), 0u) << temporary;
    EXPECT_EQ(namesIn(tree.path("out")), (std::set<std::string>{lookAlike, temporary}));

    EXPECT_TRUE(removeAbandonedTemporaries(at("out")));
    EXPECT_EQ(namesIn(tree.path("out")), std::set<std::string>{lookAlike});
    EXPECT_EQ(testing::readBytes(tree.path("out\\" + lookAlike)), "mine");
}

// A run into another disk mounted where the target folder was (a card swapped
// in the same reader) finds nothing a record names; under Wine both cards'
// roots show serial 0 and file index 1, so the record stays for the run that
// finds its card again.
TEST_F(WindowsFiles, aRecordWaitsForItsDiskWhileAnotherIsMountedInItsPlace) {
    const auto source = tree.write("src\\a.jpg", std::string(64 * 1024, 'c'));
    const SmallDisk first(tree, "card1", 1024 * 1024);
    const SmallDisk second(tree, "card2", 1024 * 1024);
    if (!first.whyNot().empty())
        GTEST_SKIP() << first.whyNot();
    const auto reader = unixName(tree.mkdir("reader"));
    ASSERT_TRUE(reader);
    const auto insert = [&](const char* card) {
        return runUnix("mount --bind '" + *unixName(tree.path(card)) + "' '" + *reader + "'",
                       tree.path("bind-status")) == "0";
    };
    const auto pull = [&] {
        return runUnix("umount '" + *reader + "'", tree.path("bind-status")) == "0";
    };

    ASSERT_TRUE(insert("card1"));
    const std::string temporary = killCopyOnceComplete(source, tree.path("reader\\a.jpg"));
    ASSERT_TRUE(pull());
    ASSERT_FALSE(temporary.empty()) << "the child's copy never completed its data";

    ASSERT_TRUE(insert("card2"));
    EXPECT_TRUE(removeAbandonedTemporaries(at("reader")));
    ASSERT_TRUE(pull());
    ASSERT_TRUE(insert("card1"));
    EXPECT_TRUE(removeAbandonedTemporaries(at("reader")));
    EXPECT_TRUE(namesIn(tree.path("reader")).empty()) << temporary;
    ASSERT_TRUE(pull());
}

// Where no journal record can be written (here a file stands where its folder
// goes), a copy fails with the error that names the folder, rather than make a
// temporary that a kill would leave for good.
TEST_F(WindowsFiles, aCopyThatCannotBeRecordedFailsAndSaysWhy) {
    const auto source = tree.write("src\\a.jpg", "A");
    tree.write("state\\Fennotra", "not a folder");
    tree.mkdir("out");
    wchar_t saved[MAX_PATH] = L"";
    const DWORD kept = ::GetEnvironmentVariableW(L"LOCALAPPDATA", saved, MAX_PATH);
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", tree.path("state").c_str());
    const Result result = copyNoOverwrite(u16(source), at("out\\a.jpg"));
    const std::u16string text = errorText(result.error);
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", kept > 0 ? saved : nullptr);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, noJournalError());
    EXPECT_EQ(text, u"No journal could be written in " + at("state\\Fennotra") +
                        u" to undo an interrupted copy");
    EXPECT_TRUE(namesIn(tree.path("out")).empty());
}

TEST_F(WindowsFiles, deleteRemovesAFileAndRefusesWhatItMayNot) {
    tree.write("a.jpg", "A");
    EXPECT_TRUE(deleteFile(at("a.jpg")));
    EXPECT_FALSE(std::filesystem::exists(tree.path("a.jpg")));

    makeReadOnly(tree.write("protected.jpg", "P"));
    tree.mkdir("folder");
    const struct {
        std::u16string path;
        ErrorCode error;
    } failures[] = {
        {at("protected.jpg"), kAccessDenied},
        // A plain folder is no link: DeleteFileW's own code stands.
        {at("folder"), kAccessDenied},
        {at("missing.jpg"), kFileNotFound},
        {at("nowhere\\a.jpg"), kPathNotFound},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(trace(c.path));
        const Result result = deleteFile(c.path);
        const DWORD lastError = ::GetLastError();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(lastError, c.error) << "the failing call's code is the current one";
    }
    EXPECT_EQ(testing::readBytes(tree.path("protected.jpg")), "P");
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("folder")));
}

// On a mount that may not be written Wine's DeleteFileW answers success and
// the file stays: the delete says so instead. Made read-only after the file
// is written, so that it holds for root too (which ignores permission bits).
TEST_F(WindowsFiles, aDeleteThatDidNotHappenFails) {
    SmallDisk disk(tree, "ro", 1024 * 1024);
    if (!disk.whyNot().empty())
        GTEST_SKIP() << disk.whyNot();
    tree.write("ro\\a.jpg", "A");
    ASSERT_TRUE(disk.makeReadOnly());

    const Result result = deleteFile(at("ro\\a.jpg"));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error, 0u);
    EXPECT_FALSE(systemErrorText(result.error).empty());
    EXPECT_EQ(testing::readBytes(tree.path("ro\\a.jpg")), "A");
}

TEST_F(WindowsFiles, readWholeFileReadsEveryByte) {
    std::string content = "a.jpg\r\n\0b.jpg\n"s;
    while (content.size() < 200 * 1024) // more than one read
        content += content;
    const auto file = tree.write("list.txt", content);
    HeldOpen otherReader(file, GENERIC_READ, FILE_SHARE_READ);

    Block<char> bytes;
    EXPECT_TRUE(readWholeFile(u16(file), bytes));
    EXPECT_EQ(view(bytes), content);
}

TEST_F(WindowsFiles, readWholeFileRefusesMissingFilesAndOpenWriters) {
    const auto file = tree.write("list.txt", "a.jpg\n");
    HeldOpen writer(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const struct {
        std::u16string path;
        ErrorCode error;
    } failures[] = {
        {u16(file), kSharingViolation},
        {at("missing.txt"), kFileNotFound},
        {at("nowhere\\list.txt"), kPathNotFound},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(trace(c.path));
        Block<char> bytes = keptBytes();
        const Result result = readWholeFile(c.path, bytes);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(view(bytes), "kept");
    }
}

// A pipe whose other end never writes, or a device, would never end: refused
// before anything is read.
TEST_F(WindowsFiles, readWholeFileRefusesPipesAndDevices) {
    const wchar_t* pipeName = L"\\\\.\\pipe\\fennotra-read-test";
    const HANDLE server = ::CreateNamedPipeW(pipeName, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0,
                                             0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    for (const std::u16string& path : {std::u16string(reinterpret_cast<const char16_t*>(pipeName)),
                                      std::u16string(u"NUL")}) {
        SCOPED_TRACE(trace(path));
        Block<char> bytes = keptBytes();
        const Result result = readWholeFile(path, bytes);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, notRegularFileError());
        EXPECT_EQ(view(bytes), "kept");
    }
    ::CloseHandle(server);
}

} // namespace
} // namespace fennotra::fs
