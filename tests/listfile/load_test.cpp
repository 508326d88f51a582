// Loading from disk: what is read, and the open failure message.
#include "fs/fs.h"
#include "listfile/for_tests.h"
#include "listfile/listfile.h"
#include "tests/support/error_codes.h"
#include "tests/support/temp_tree.h"
#include "tests/support/unprivileged.h"
#include "text/utf8.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fennotra::listfile {
namespace {

using testing::TempTree;
using testing::u16;

#ifdef _WIN32
constexpr fs::ErrorCode kNotFound = 2; // ERROR_FILE_NOT_FOUND
#else
constexpr fs::ErrorCode kNotFound = ENOENT;
#endif

std::string openMessage(const std::filesystem::path& fullPath, fs::ErrorCode code) {
    const std::u16string reason = fs::systemErrorText(code);
    EXPECT_FALSE(reason.empty()) << "no system text for code " << code;
    return "Cannot open file \"" + text::toUtf8(u16(fullPath)) + "\". " + text::toUtf8(reason);
}

std::string loadFailure(const std::u16string& path) {
    try {
        loadListFile(path);
    } catch (const LoadError& e) {
        // Every failure to read names the file.
        EXPECT_EQ(e.reason(), LoadError::Reason::Unreadable);
        return e.what();
    }
    return "(loaded)";
}

class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path previous_;
};

TEST(LoadListFile, readsAndDecodesTheFile) {
    TempTree tree;
    const auto file = tree.write("lista \xC3\xB6.txt", "\xEF\xBB\xBF"
                                                       "a.jpg\r\n\xC3\xB6.jpg\r\n");
    EXPECT_EQ(allEntries(loadListFile(u16(file))),
              (std::vector<std::u16string>{u"a.jpg", u"\u00F6.jpg"}));
}

TEST(LoadListFile, missingFileNamesItsFullPathAndTheSystemText) {
    TempTree tree;
    tree.mkdir("sub");
    const InFolder inTree(tree.root());
    const auto expected = std::filesystem::current_path() / "missing.txt";
    EXPECT_EQ(loadFailure(u"./sub/../missing.txt"), openMessage(expected, kNotFound));
}

TEST(LoadListFile, unreadableFileGivesTheAccessDeniedText) {
    TempTree tree;
#ifdef _WIN32
    // Permission bits only switch the read-only attribute here; a folder is
    // what the system refuses to open as a file, with access denied.
    const auto file = tree.mkdir("locked.txt");
#else
    const auto file = tree.write("locked.txt", "a.jpg\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_write);
#endif
    const std::string expected = openMessage(file, testing::kAccessDeniedError);
    const int outcome = testing::runUnprivileged([&] {
        const std::string got = loadFailure(u16(file));
        return got == expected ? 0 : got == "(loaded)" ? 1 : 2;
    });
    EXPECT_EQ(outcome, 0) << "1: it loaded, 2: another message, -1: could not drop rights";
}

#ifndef _WIN32
// A FIFO or a device never ends, or only when someone else decides: refused
// with a reason of this program's own, as no system error says it.
TEST(LoadListFile, fifoIsRefusedAsNotARegularFile) {
    TempTree tree;
    const auto fifo = tree.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(loadFailure(u16(fifo)),
              "Cannot open file \"" + fifo.string() + "\". Not a regular file");
}
#endif

} // namespace
} // namespace fennotra::listfile
