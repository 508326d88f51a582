// Which file a path names, whatever its spelling.
#include "fs/fs.h"
#include "tests/support/temp_tree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fennotra::testing {
namespace {

namespace stdfs = std::filesystem;

TEST(FileIdentity, sameFileBySpellingAndHardLinkOtherFilesDiffer) {
    TempTree tree;
    const auto a = tree.write("d/a.jpg", "a");
    tree.write("d/b.jpg", "b");
    tree.mkdir("e");
    stdfs::create_hard_link(a, tree.path("e/hard.jpg"));

    const fs::PathIdentity plain = fs::identify(u16(a));
    ASSERT_TRUE(plain.name);
    EXPECT_EQ(plain.target, plain.name);
    for (const char* other : {"d/../d/a.jpg", "e/../d/./a.jpg", "e/hard.jpg"}) {
        SCOPED_TRACE(other);
        const fs::PathIdentity same = fs::identify(u16(tree.path(other)));
        EXPECT_EQ(same.name, plain.name);
        EXPECT_EQ(same.target, plain.target);
    }
    EXPECT_NE(fs::identify(u16(tree.path("d/b.jpg"))).name, plain.name);
    EXPECT_EQ(fs::identify(u16(tree.path("d"))).name, fs::identify(u16(tree.path("e/../d"))).name);
    EXPECT_FALSE(plain.absent);
    // Absent only where the look says so: an empty path cannot be looked at.
    const struct {
        std::u16string path;
        bool absent;
    } missing[] = {{u16(tree.path("d/none.jpg")), true},
                   {u16(tree.path("none/a.jpg")), true},
                   {std::u16string(), false}};
    for (const auto& [path, absent] : missing) {
        const fs::PathIdentity none = fs::identify(path);
        EXPECT_FALSE(none.name);
        EXPECT_FALSE(none.target);
        EXPECT_EQ(none.absent, absent);
        EXPECT_FALSE(none.targetSize);
    }
}

// The size comes with the look, as fileSize() gives it: for a file only, an
// empty one included.
TEST(FileIdentity, carriesTheSizeOfAFile) {
    TempTree tree;
    tree.write("d/a.jpg", "12345");
    tree.write("d/empty.jpg", "");
    const struct {
        const char* path;
        std::optional<std::uint64_t> size;
    } cases[] = {{"d/a.jpg", 5}, {"d/empty.jpg", 0}, {"d", std::nullopt}};
    for (const auto& [path, size] : cases) {
        SCOPED_TRACE(path);
        const std::u16string name = u16(tree.path(path));
        EXPECT_EQ(fs::identify(name).targetSize, size);
        EXPECT_EQ(fs::fileSize(name), size);
    }
}

#ifndef _WIN32
// A link is a name of its own that leads to its target; a dangling one leads
// nowhere.
TEST(FileIdentity, linkHasItsOwnNameAndItsTargetsIdentity) {
    TempTree tree;
    const auto a = tree.write("a.jpg", "a");
    stdfs::create_symlink("a.jpg", tree.path("link.jpg"));
    stdfs::create_symlink("none.jpg", tree.path("dangling.jpg"));

    const fs::PathIdentity file = fs::identify(u16(a));
    const fs::PathIdentity link = fs::identify(u16(tree.path("link.jpg")));
    ASSERT_TRUE(link.name);
    EXPECT_NE(link.name, file.name);
    EXPECT_EQ(link.target, file.name);
    const fs::PathIdentity dangling = fs::identify(u16(tree.path("dangling.jpg")));
    EXPECT_TRUE(dangling.name);
    EXPECT_FALSE(dangling.target);
    EXPECT_FALSE(dangling.absent);
}

// A link's size is its target's; a FIFO, a folder or nothing have none.
TEST(FileIdentity, carriesTheSizeOfALinksTargetFileOnly) {
    TempTree tree;
    tree.write("a.jpg", "12345");
    tree.mkdir("d");
    stdfs::create_symlink("a.jpg", tree.path("link.jpg"));
    stdfs::create_symlink("d", tree.path("folder.jpg"));
    stdfs::create_symlink("none.jpg", tree.path("dangling.jpg"));
    ASSERT_EQ(::mkfifo(tree.path("fifo.jpg").c_str(), 0600), 0);
    stdfs::create_symlink("fifo.jpg", tree.path("to-fifo.jpg"));
    const struct {
        const char* path;
        std::optional<std::uint64_t> size;
    } cases[] = {{"link.jpg", 5},
                 {"folder.jpg", std::nullopt},
                 {"dangling.jpg", std::nullopt},
                 {"fifo.jpg", std::nullopt},
                 {"to-fifo.jpg", std::nullopt}};
    for (const auto& [path, size] : cases) {
        SCOPED_TRACE(path);
        const std::u16string name = u16(tree.path(path));
        EXPECT_EQ(fs::identify(name).targetSize, size);
        EXPECT_EQ(fs::fileSize(name), size);
    }
}
#endif

} // namespace
} // namespace fennotra::testing
