// Reading a whole file for the list loader, and flushing a target folder.
#include "fs/fs.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/support/temp_tree.h"
#include "tests/support/unprivileged.h"
#include "text/utf8.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace fennotra::fs {
namespace {

using testing::TempTree;
using testing::u16;

TEST(ReadWholeFile, readsEveryByte) {
    TempTree tree;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{(1 << 20) + 5}}) {
        SCOPED_TRACE(size);
        const std::string bytes = testing::patternBytes(size);
        std::string read = "stale";
        ASSERT_TRUE(readWholeFile(u16(tree.write("list.txt", bytes)), read).ok);
        EXPECT_EQ(read, bytes);
    }
}

TEST(ReadWholeFile, readsFilesThatReportNoSize) {
    std::string read;
    ASSERT_TRUE(readWholeFile(u"/proc/version", read).ok);
    EXPECT_FALSE(read.empty());
    EXPECT_EQ(read, testing::readBytes("/proc/version"));
}

// A FIFO nobody writes to reads as empty rather than hanging the window.
TEST(ReadWholeFile, doesNotWaitForAWriterOnAFifo) {
    TempTree tree;
    testing::makeFifo(tree.path("fifo"));
    std::string read = "stale";
    EXPECT_TRUE(readWholeFile(u16(tree.path("fifo")), read).ok);
    EXPECT_EQ(read, "");
}

TEST(ReadWholeFile, reportsTheSystemError) {
    TempTree tree;
    tree.write("list.txt", "x");
    tree.mkdir("folder");
    const struct {
        std::u16string path;
        int error;
    } cases[] = {
        {u16(tree.path("missing.txt")), ENOENT},
        {u16(tree.path("folder")), EISDIR},
        {u16(tree.path("list.txt/x")), ENOTDIR},
        {u"", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::toUtf8(c.path));
        std::string read = "stale";
        const Result r = readWholeFile(c.path, read);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, static_cast<ErrorCode>(c.error));
        EXPECT_EQ(read, "");
    }
}

TEST(ReadWholeFile, needsReadPermission) {
    TempTree tree;
    const auto file = tree.write("list.txt", "x");
    testing::setMode(file, 0200);
    const std::u16string path = u16(file);
    EXPECT_EQ(testing::runUnprivileged([&] {
                  std::string read;
                  return static_cast<int>(readWholeFile(path, read).error);
              }),
              EACCES);
}

TEST(FlushFolder, flushesAFolderAndReportsAnythingElse) {
    TempTree tree;
    tree.write("a.jpg", "x");
    EXPECT_TRUE(flushFolder(u16(tree.root())).ok);
    EXPECT_EQ(flushFolder(u16(tree.path("missing"))).error, static_cast<ErrorCode>(ENOENT));
    EXPECT_EQ(flushFolder(u16(tree.path("a.jpg"))).error, static_cast<ErrorCode>(ENOTDIR));
}

} // namespace
} // namespace fennotra::fs
