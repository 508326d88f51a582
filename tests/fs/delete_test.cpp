// Delete: one file or link, never its target; write-protected files stay.
#include "fs/fs.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/support/error_codes.h"
#include "tests/support/temp_tree.h"
#include "tests/support/unprivileged.h"
#include "text/utf8.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fennotra::fs {
namespace {

using testing::TempTree;
using testing::u16;
namespace stdfs = std::filesystem;

// Deletion acts on the name given, not on what a link leads to. The target and the folder exist in
// every round, so each round can check that both survived.
TEST(DeleteFile, removesTheNameAndLeavesLinkTargets) {
    enum class Kind {
        File,
        OwnerWriteOnly,
        LinkToFile,
        LinkToProtectedFile,
        DanglingLink,
        LinkToFolder
    };
    for (const Kind kind : {Kind::File, Kind::OwnerWriteOnly, Kind::LinkToFile,
                            Kind::LinkToProtectedFile, Kind::DanglingLink, Kind::LinkToFolder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TempTree tree;
        const auto target = tree.write("target.jpg", "keep");
        tree.mkdir("folder");
        const auto path = tree.path("victim");
        switch (kind) {
        case Kind::File:
            tree.write("victim", "x");
            break;
        // Mode 0200 has a write bit but no read bit: the file does not count as protected, and
        // deleting it must not depend on being able to read it.
        case Kind::OwnerWriteOnly:
            tree.write("victim", "x");
            testing::setMode(path, 0200);
            break;
        // The protection belongs to the target, not to the link, so the link must still go. The
        // case then falls through to create the same link as the plain one.
        case Kind::LinkToProtectedFile:
            testing::setMode(target, 0444);
            [[fallthrough]];
        case Kind::LinkToFile:
            stdfs::create_symlink(target, path);
            break;
        case Kind::DanglingLink:
            stdfs::create_symlink(tree.path("missing"), path);
            break;
        case Kind::LinkToFolder:
            stdfs::create_directory_symlink(tree.path("folder"), path);
            break;
        }

        ASSERT_TRUE(deleteFile(u16(path)).ok);

        // The status is taken without following links. A plain exists() would be false for a
        // dangling link even if the link were still there.
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(path)));
        EXPECT_EQ(testing::readBytes(target), "keep");
        EXPECT_TRUE(stdfs::is_directory(tree.path("folder")));
    }
}

// The system asks for write permission on the folder, not on the file, before it removes a name,
// so it would allow these deletions. The refusal has to come from looking at the mode: none of the
// four has a write bit, and the execute bits of 0555 make no difference.
TEST(DeleteFile, refusesWriteProtectedFilesWhoeverAsks) {
    TempTree tree;
    for (const mode_t mode : {0444, 0400, 0000, 0555}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        const auto file = tree.write("a.jpg", "x");
        testing::setMode(file, mode);

        const Result r = deleteFile(u16(file));

        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, testing::kAccessDeniedError);
        EXPECT_TRUE(stdfs::exists(file));
        // The next round writes the same name again, which a user other than root could not do
        // while the file is read-only.
        testing::setMode(file, 0644);
    }
}

TEST(DeleteFile, reportsWhatIsNotThereOrNotAFile) {
    TempTree tree;
    tree.write("a.jpg", "x");
    tree.mkdir("folder");
    const struct {
        std::u16string path;
        int error;
    } cases[] = {
        {u16(tree.path("missing.jpg")), ENOENT},
        {u16(tree.path("a.jpg/x")), ENOTDIR},
        {u16(tree.path("folder")), EISDIR},
        {u"", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::toUtf8(c.path));
        const Result r = deleteFile(c.path);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, static_cast<ErrorCode>(c.error));
    }
    // Both entries survive the failed calls. The extra parentheses keep the macro from splitting
    // its arguments at the comma inside the braces.
    EXPECT_EQ(testing::namesIn(tree.root()), (std::set<std::string>{"a.jpg", "folder"}));
}

// The run's one call must answer as its existence test would: what is no
// file, or leads to none, is "not found" and stays; the rest is deleteFile's.
TEST(DeleteExistingFile, answersAsTheExistenceTestThenDeletes) {
    TempTree tree;
    const auto target = tree.write("target.jpg", "keep");
    const auto protectedFile = tree.write("protected.jpg", "p");
    // The one row that is not "not found": the existence test sees a regular file, and the refusal
    // then comes from its missing write bits.
    testing::setMode(protectedFile, 0444);
    tree.mkdir("folder");
    stdfs::create_symlink(target, tree.path("link.jpg"));
    stdfs::create_symlink(tree.path("missing.jpg"), tree.path("dangling.jpg"));
    // Unlike deleteFile, which removes a link to a folder, this call follows the link first, finds
    // no regular file and leaves the link alone.
    stdfs::create_directory_symlink(tree.path("folder"), tree.path("to-folder"));
    ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0644), 0);
    const std::set<std::string> before = testing::namesIn(tree.root());
    const struct {
        std::string name;
        bool notFound;
    } cases[] = {
        {"missing.jpg", true}, {"target.jpg/x", true}, {"folder", true}, {"dangling.jpg", true},
        {"to-folder", true},   {"pipe", true},         {"", true},       {"protected.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty name is passed on as an empty path instead of being joined to the tree's root.
        const std::u16string path = c.name.empty() ? u"" : u16(tree.path(c.name));
        // Ties the table to fileExists itself, so the two functions cannot drift apart unnoticed.
        ASSERT_EQ(fileExists(path), !c.notFound);
        const Result r = deleteExistingFile(path);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(meansNotFound(r.error), c.notFound);
    }
    // One comparison after the loop is enough, since every row must fail and leave its entry in
    // place.
    EXPECT_EQ(testing::namesIn(tree.root()), before);

    // The link has to go before its target. In the other order it would dangle, count as not found
    // and stay. Deleting the target next also shows that removing the link left the target there.
    ASSERT_TRUE(deleteExistingFile(u16(tree.path("link.jpg"))).ok);
    ASSERT_TRUE(deleteExistingFile(u16(target)).ok);
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(tree.path("link.jpg"))));
    EXPECT_FALSE(stdfs::exists(target));
}

// Removing a name changes its folder, so 0555 on the folder is enough to stop it. The call runs
// unprivileged because root would pass the check.
TEST(DeleteFile, failsWithoutWritePermissionOnTheFolder) {
    TempTree tree;
    const auto file = tree.write("closed/a.jpg", "x");
    testing::setMode(tree.path("closed"), 0555);
    const std::u16string path = u16(file);

    EXPECT_EQ(testing::runUnprivileged([&] { return static_cast<int>(deleteFile(path).error); }),
              EACCES);
    EXPECT_TRUE(stdfs::exists(file));
}

} // namespace
} // namespace fennotra::fs
