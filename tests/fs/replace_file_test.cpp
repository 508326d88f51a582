// Saving a file whole: created or replaced in one step, never left half
// written, with nothing else left in the folder.
#include "fs/fs.h"
#include "tests/support/temp_tree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#ifndef _WIN32
#include "tests/fs/posix_fixtures.h"
#include "tests/support/unprivileged.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#endif

namespace fennotra::fs {
namespace {

using testing::readBytes;
using testing::TempTree;
using testing::u16;

std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(ReplaceFile, createsOrReplacesTheWholeFileAndLeavesNothingElse) {
    TempTree tree;
    const auto file = tree.path("rapport.txt");
    const std::string large(3 << 20, 'x');
    for (const std::string& bytes : {std::string("first\r\n"), large, std::string()}) {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(replaceFile(u16(file), bytes).ok);
        EXPECT_EQ(readBytes(file), bytes);
        EXPECT_EQ(filesIn(tree.root()), std::set<std::string>{"rapport.txt"});
    }
}

TEST(ReplaceFile, failsWithoutAFolderToWriteInto) {
    TempTree tree;
    tree.write("file", "x");
    for (const char* name : {"missing/rapport.txt", "file/rapport.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(replaceFile(u16(tree.path(name)), "data").ok);
    }
    EXPECT_EQ(filesIn(tree.root()), std::set<std::string>{"file"});
}

#ifndef _WIN32
TEST(ReplaceFile, aRefusedSaveLeavesTheExistingFileAsItWas) {
    TempTree tree;
    const auto folder = tree.mkdir("locked");
    const auto file = tree.write("locked/rapport.txt", "old");
    testing::setMode(file, 0666);
    testing::setMode(folder, 0555);
    const int error = testing::runUnprivileged(
        [&] { return static_cast<int>(replaceFile(u16(file), "new").error); });
    testing::setMode(folder, 0755);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(filesIn(folder), std::set<std::string>{"rapport.txt"});
}

TEST(ReplaceFile, aWriteThatFailsHalfWayRemovesTheTemporary) {
    TempTree tree;
    const auto file = tree.write("rapport.txt", "old");
    const int error = testing::runInChild([&] {
        const struct rlimit limit = {64 << 10, 64 << 10};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 255;
        return static_cast<int>(replaceFile(u16(file), std::string(1 << 20, 'x')).error);
    });
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(filesIn(tree.root()), std::set<std::string>{"rapport.txt"});
}

TEST(ReplaceFile, aReplacedFileKeepsItsPermissionBits) {
    TempTree tree;
    const auto file = tree.write("rapport.txt", "old");
    testing::setMode(file, 0640);
    ASSERT_TRUE(replaceFile(u16(file), "new").ok);
    EXPECT_EQ(testing::statOf(file).st_mode & 07777, 0640u);
    EXPECT_EQ(readBytes(file), "new");
}
#endif

} // namespace
} // namespace fennotra::fs
