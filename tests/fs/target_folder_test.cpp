// What a copy run does to its target folder as a whole: the clean-up of
// temporaries that killed copies left, and the flush at the end.
#include "fs/fs.h"
#include "fs/fs_internal.h"
#include "fs/posix_copy_strategy.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/support/temp_tree.h"
#include "tests/support/unprivileged.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fennotra::fs {
namespace {

using testing::namesIn;
using testing::TempTree;
using testing::u16;

// A copy into `out` killed while it waits to publish: its hidden temporary
// stays, with its record in the journal.
void killWhilePublishing(const TempTree& tree) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        posix::CopyOptions options;
        options.publish = posix::Publish::HiddenLink;
        options.beforePublish = [] { ::_exit(9); };
        posix::copyNoOverwrite(u16(tree.path("in/killed.jpg")), u16(tree.path("out/killed.jpg")),
                               options);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
}

// A name is no proof: every look-alike of a temporary's name stays, whatever
// its form, and only the temporary a killed copy recorded goes.
TEST(RemoveAbandonedTemporaries, removesOnlyWhatAKilledCopyRecorded) {
    TempTree tree;
    tree.write("in/killed.jpg", "a picture");
    const std::string mark(kTemporaryMark);
    const std::string lookalikes[] = {
        ".IMG_1.JPG" + mark + "abc12345",   // the user's own
        ".holiday.jpg" + mark + "2024aug1", // a listed picture copied earlier
        "." + mark + "00000000",
        ".a.jpg" + mark + "abc123",
        "a.jpg" + mark + "abcd1234",
        ".a.jpg.fennotra_abcd1234",
    };
    for (const auto& name : lookalikes)
        tree.write("out/" + name, "x");
    killWhilePublishing(tree);
    const auto left = namesIn(tree.path("out"));
    ASSERT_EQ(left.size(), std::size(lookalikes) + 1);

    const Result r = removeAbandonedTemporaries(u16(tree.path("out")));

    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(namesIn(tree.path("out")),
              std::set<std::string>(std::begin(lookalikes), std::end(lookalikes)));
    EXPECT_EQ(removeAbandonedTemporaries(u16(tree.path("missing"))).error,
              static_cast<ErrorCode>(ENOENT));
}

// Drop boxes: the user may write into the folder but not read it. The flush
// still reaches its file system and leaves nothing there.
TEST(FlushFolder, flushesAFolderThatMayOnlyBeWritten) {
    for (const mode_t mode : {0333, 01733}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        TempTree tree;
        const auto folder = tree.mkdir("drop");
        testing::setMode(folder, mode);
        const std::u16string path = u16(folder);

        EXPECT_EQ(
            testing::runUnprivileged([&] { return static_cast<int>(flushFolder(path).error); }), 0);
        EXPECT_TRUE(namesIn(folder).empty());
    }
}

} // namespace
} // namespace fennotra::fs
