// The Win32 file operations against the real system: Windows separators,
// Windows error codes and the system's own error texts.
#include "fs/fs.h"
#include "tests/fs/block_bytes.h"
#include "tests/support/temp_tree.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <cstring>
#include <filesystem>
#include <string>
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

void makeReadOnly(const std::filesystem::path& file) {
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
}

struct PathCase {
    std::u16string_view input;
    std::u16string_view expected;
};

TEST(WindowsPaths, fileNamePartTakesWhatFollowsTheLastBackslashColonOrSlash) {
    const PathCase cases[] = {
        {u"C:\\Bilder\\a.jpg", u"a.jpg"},
        {u"C:a.jpg", u"a.jpg"},
        {u"a.jpg", u"a.jpg"},
        {u"", u""},
        {u"C:\\Bilder\\", u""},
        {u"\\\\server\\share\\b.jpg", u"b.jpg"},
        {u"C:\\Bilder\\a.jpg:s", u"s"},
        {u"C:\\Bilder\\a.jpg  ", u"a.jpg  "},
        // A forward slash separates as well, so no folder name reaches the copy's name.
        {u"C:/Bilder/a.jpg", u"a.jpg"},
        {u"Bilder/a.jpg", u"a.jpg"},
        {u"C:\\Bilder/sub\\c.jpg", u"c.jpg"},
        {u"C:\\Bilder\\sub/", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.input));
        EXPECT_EQ(fileNamePart(c.input), c.expected);
    }
}

TEST(WindowsPaths, withTrailingSeparatorAddsOneBackslashUnlessOneIsThere) {
    const PathCase cases[] = {
        {u"D:\\Ut", u"D:\\Ut\\"},
        {u"D:\\Ut\\", u"D:\\Ut\\"},
        {u"C:\\", u"C:\\"},
        {u"D:", u"D:\\"},
        {u"", u"\\"},
        {u"C:\\x/", u"C:\\x/\\"},
        {u"D:\\Ut ", u"D:\\Ut \\"},
        {u"\\\\server\\share", u"\\\\server\\share\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.input));
        EXPECT_EQ(withTrailingSeparator(c.input), c.expected);
    }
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

TEST(WindowsErrors, systemTextIsTheSystemWordingWithoutItsEnding) {
    EXPECT_EQ(fileExistsError(), kFileExists);
    EXPECT_EQ(accessDeniedError(), kAccessDenied);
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
