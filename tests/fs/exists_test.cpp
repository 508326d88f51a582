// The existence test: regular files only, links followed.
#include "fs/fs.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/support/temp_tree.h"
#include "tests/support/unprivileged.h"
#include "text/utf8.h"

#include <filesystem>
#include <gtest/gtest.h>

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
    testing::makeFifo(tree.path("fifo"));
    tree.write("\xEF\xBF\xBD.jpg", "x"); // U+FFFD, what a lenient encoder makes of a lone surrogate
    tree.write("caf\xE9.jpg", "x");     // a Latin-1 name: U+DCE9 stands for its byte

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

TEST(FileExists, needsNoReadPermissionOnTheFileOrItsFolder) {
    TempTree tree;
    tree.write("locked/file.jpg", "x");
    testing::setMode(tree.path("locked/file.jpg"), 0);
    testing::setMode(tree.path("locked"), 0711); // search only, no listing
    const std::u16string path = u16(tree.path("locked/file.jpg"));
    EXPECT_EQ(testing::runUnprivileged([&] { return fileExists(path) ? 1 : 0; }), 1);
}

} // namespace
} // namespace fennotra::fs
