// The existence test: regular files only, links followed; and the other
// questions about what a path names (folder, pipe, size, free space).
#include "fs/fs.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/support/temp_tree.h"
#include "tests/support/unprivileged.h"
#include "text/utf8.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace fennotra::fs {
namespace {

using testing::TempTree;
using testing::u16;
namespace stdfs = std::filesystem;

TEST(FileExists, isTrueOnlyForRegularFilesWithLinksFollowed) {
    TempTree tree;
    tree.write("file.jpg", "x");
    tree.mkdir("folder");
    stdfs::create_symlink(tree.path("file.jpg"), tree.path("link-to-file"));
    stdfs::create_directory_symlink(tree.path("folder"), tree.path("link-to-folder"));
    stdfs::create_symlink(tree.path("missing.jpg"), tree.path("dangling"));
    // A pipe has to be told apart by its type; opening one to find out could block until a writer
    // comes.
    testing::makeFifo(tree.path("fifo"));
    tree.write("\xEF\xBF\xBD.jpg", "x"); // U+FFFD, what a lenient encoder makes of a lone surrogate
    tree.write("caf\xE9.jpg", "x");      // a Latin-1 name: U+DCE9 stands for its byte

    // Several rows have a near miss that does exist. U+D800 would hit the U+FFFD file if it were
    // replaced on encoding, and the path with a NUL would hit file.jpg if it were cut there.
    // U+DCE9 reaches the file with byte E9, whereas U+DCE8 stands for another byte and finds
    // nothing. A slash after a regular file's name asks for a folder, so that row is false too.
    const struct {
        std::u16string path;
        bool exists;
    } cases[] = {
        {u16(tree.path("file.jpg")), true},
        {u16(tree.path("link-to-file")), true},
        {u16(tree.path("folder")), false},
        {u16(tree.path("link-to-folder")), false},
        {u16(tree.path("dangling")), false},
        {u16(tree.path("missing.jpg")), false},
        {u16(tree.path("fifo")), false},
        {u"/dev/null", false},
        {u16(tree.path("file.jpg/inner.jpg")), false},
        {u16(tree.path("file.jpg")) + u"/", false},
        {u"", false},
        {u16(tree.root()) + u"/\xD800.jpg", false},
        {u16(tree.root()) + u"/\xDC7F.jpg", false},
        {u16(tree.root()) + u"/caf\xDCE9.jpg", true},
        {u16(tree.root()) + u"/caf\xDCE8.jpg", false},
        {u16(tree.path("file.jpg")) + std::u16string(1, u'\0') + u"x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::toUtf8(c.path));
        EXPECT_EQ(fileExists(c.path), c.exists);
    }
}

// One rule for every question: links followed, and a name that cannot be
// carried (an unpaired surrogate that stands for no byte, a NUL) names nothing.
TEST(PathQueries, tellFoldersPipesAndSizesWithLinksFollowed) {
    TempTree tree;
    // Five bytes, the size expected both for the file and for the link to it.
    tree.write("file.jpg", "12345");
    tree.mkdir("folder");
    stdfs::create_symlink(tree.path("file.jpg"), tree.path("link-to-file"));
    stdfs::create_directory_symlink(tree.path("folder"), tree.path("link-to-folder"));
    stdfs::create_symlink(tree.path("missing.jpg"), tree.path("dangling"));
    testing::makeFifo(tree.path("fifo"));
    stdfs::create_symlink(tree.path("fifo"), tree.path("link-to-fifo"));
    // A folder this time, so that isFolder is also asked about a name that is not valid UTF-8.
    tree.mkdir("caf\xE9");
    tree.write("\xEF\xBF\xBD", "x"); // U+FFFD: a lone surrogate must not turn into it

    const std::u16string root = u16(tree.root());
    // Each path is put to all three questions, so a wrong yes shows as well as a wrong no. No size
    // means that the path leads to no regular file, which is different from a size of 0. In the
    // last row, a path cut at the NUL would name the tree's root and be reported as a folder.
    const struct {
        std::u16string path;
        bool folder;
        bool pipe;
        std::optional<std::uint64_t> size;
    } cases[] = {
        {u16(tree.path("file.jpg")), false, false, 5},
        {u16(tree.path("link-to-file")), false, false, 5},
        {u16(tree.path("folder")), true, false, std::nullopt},
        {u16(tree.path("link-to-folder")), true, false, std::nullopt},
        {u16(tree.path("folder")) + u"/", true, false, std::nullopt},
        {u16(tree.path("dangling")), false, false, std::nullopt},
        {u16(tree.path("missing")), false, false, std::nullopt},
        {u16(tree.path("fifo")), false, true, std::nullopt},
        {u16(tree.path("link-to-fifo")), false, true, std::nullopt},
        {u"/dev/null", false, false, std::nullopt},
        {u"", false, false, std::nullopt},
        {root + u"/caf\xDCE9", true, false, std::nullopt},
        {root + u"/\xD800", false, false, std::nullopt},
        {root + std::u16string(1, u'\0') + u"x", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::toUtf8(c.path));
        EXPECT_EQ(isFolder(c.path), c.folder);
        EXPECT_EQ(isPipe(c.path), c.pipe);
        EXPECT_EQ(fileSize(c.path), c.size);
    }
}

TEST(PathQueries, freeSpaceIsTheFolderFileSystems) {
    TempTree tree;
    const std::optional<FreeSpace> space = freeSpace(u16(tree.root()));
    // Stops the test here, because the lines below dereference the value.
    ASSERT_TRUE(space);
    const stdfs::space_info info = stdfs::space(tree.root());
    EXPECT_GT(space->block, 0u);
    // Compared with the capacity, which stays put, and not with the free space from the second
    // call: other programs may write to the disk between the two.
    EXPECT_LE(space->available, info.capacity);
    // A missing folder gives no answer, not that of the nearest parent that exists.
    EXPECT_EQ(freeSpace(u16(tree.path("missing"))), std::nullopt);
    EXPECT_EQ(freeSpace(u16(tree.root()) + u"/\xD800"), std::nullopt);
}

TEST(FileExists, needsNoReadPermissionOnTheFileOrItsFolder) {
    TempTree tree;
    tree.write("locked/file.jpg", "x");
    // With no permission bits at all, any test that opens the file would fail for an ordinary
    // user. Looking up its type needs only search permission on the folders leading to it.
    testing::setMode(tree.path("locked/file.jpg"), 0);
    testing::setMode(tree.path("locked"), 0711); // search only, no listing
    const std::u16string path = u16(tree.path("locked/file.jpg"));
    // Run unprivileged, since root could open the file and list the folder anyway and the test
    // would prove nothing.
    EXPECT_EQ(testing::runUnprivileged([&] { return fileExists(path) ? 1 : 0; }), 1);
}

} // namespace
} // namespace fennotra::fs
