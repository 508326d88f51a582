// What a copy run does to its target folder as a whole: the clean-up of
// temporaries that killed copies left, and the flush at the end.
#include "fs/fs.h"
#include "fs/posix_copy_strategy.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/support/temp_tree.h"
#include "tests/support/unprivileged.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace fennotra::fs {
namespace {

using testing::namesIn;
using testing::TempTree;
using testing::u16;

// Holds a file open and locked, as a copy that is writing it does.
class LockedFile {
public:
    explicit LockedFile(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error("cannot lock " + file.string());
    }
    ~LockedFile() { ::close(fd_); }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

private:
    int fd_;
};

TEST(RemoveAbandonedTemporaries, removesOnlyUnlockedTemporariesOfOurs) {
    TempTree tree;
    const std::string mark(posix::kTemporaryMark);
    tree.write("out/.a.jpg" + mark + "k3x9q0zz", "abandoned");
    tree.write("out/." + mark + "00000000", "abandoned, the name's prefix empty");
    const std::string busy = ".b.jpg" + mark + "abcd1234";
    const std::string lookalikes[] = {
        "a.jpg",
        ".a.jpg" + mark + "abc123",       // too short
        ".a.jpg" + mark + "ABCD1234",     // not our letters
        "a.jpg" + mark + "abcd1234",      // not hidden
        ".a.jpg" + mark + "abcd1234.jpg", // more after it
        ".a.jpg.fennotra_abcd1234",       // another mark
    };
    for (const auto& name : lookalikes)
        tree.write("out/" + name, "x");
    const std::string folder = ".folder" + mark + "abcd1234";
    const std::string link = ".link" + mark + "abcd1234";
    const std::string fifo = ".fifo" + mark + "abcd1234";
    tree.mkdir("out/" + folder);
    std::filesystem::create_symlink(tree.path("out/a.jpg"), tree.path("out/" + link));
    testing::makeFifo(tree.path("out/" + fifo));
    const LockedFile writing(tree.write("out/" + busy, "being written"));

    const Result r = removeAbandonedTemporaries(u16(tree.path("out")));

    EXPECT_TRUE(r.ok) << r.error;
    std::set<std::string> kept(std::begin(lookalikes), std::end(lookalikes));
    kept.insert({busy, folder, link, fifo});
    EXPECT_EQ(namesIn(tree.path("out")), kept);
}

// A drop box may not be listed: nothing is removed and nothing breaks.
TEST(RemoveAbandonedTemporaries, reportsAFolderItCannotList) {
    TempTree tree;
    const std::string abandoned = ".a.jpg" + std::string(posix::kTemporaryMark) + "abcd1234";
    tree.write("out/" + abandoned, "x");
    testing::setMode(tree.path("out"), 0333);
    const std::u16string out = u16(tree.path("out"));

    EXPECT_EQ(testing::runUnprivileged(
                  [&] { return static_cast<int>(removeAbandonedTemporaries(out).error); }),
              EACCES);
    EXPECT_EQ(removeAbandonedTemporaries(u16(tree.path("missing"))).error,
              static_cast<ErrorCode>(ENOENT));
    testing::setMode(tree.path("out"), 0755);
    EXPECT_EQ(namesIn(tree.path("out")), std::set<std::string>{abandoned});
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
