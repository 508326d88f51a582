// Every way the copy can write and publish keeps the same promises: the
// destination is never replaced, a failed copy leaves nothing behind, the
// copy is the source as it was when the copy began, and holes stay holes.
#include "fs/fs_internal.h"
#include "fs/posix_copy_strategy.h"
#include "fs/posix_internal.h"
#include "fs/write_back_posix.h"
#include "tests/fs/copy_methods.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/support/temp_tree.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#endif

namespace fennotra::fs::posix {
namespace {

using testing::CopyMethod;
using testing::namesIn;
using testing::TempTree;
using testing::u16;

class CopyThrough : public ::testing::TestWithParam<CopyMethod> {
protected:
    CopyThrough() {
        tree.write("in/a.jpg", bytes);
        testing::setMode(tree.path("in/a.jpg"), 0640);
        testing::setTimes(tree.path("in/a.jpg"), kTime);
        tree.mkdir("out");
        options = testing::optionsFor(GetParam());
        options.chunkBytes = 64 << 10; // several pieces for one file
    }

    Result copy() const { return copyNoOverwrite(from, to, options); }

    static constexpr struct timespec kTime = {1234567890, 5};
    TempTree tree;
    const std::string bytes = testing::patternBytes((200 << 10) + 3);
    const std::u16string from = u16(tree.path("in/a.jpg"));
    const std::u16string to = u16(tree.path("out/a.jpg"));
    CopyOptions options;
};

// A file of `size` with data at its start and end and a hole between, that
// still has as many blocks as bytes: room taken past its end
// (FALLOC_FL_KEEP_SIZE), as a program that writes it later may take. False
// where the file system cannot give it that shape.
bool makeHoleWithRoomBeyond(const std::filesystem::path& file, off_t size,
                            const std::string& piece) {
#ifdef FALLOC_FL_KEEP_SIZE
    if (::truncate(file.c_str(), size) != 0)
        return false;
    testing::writeAt(file, 0, piece);
    testing::writeAt(file, size - static_cast<off_t>(piece.size()), piece);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool shaped = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, size, size) == 0 &&
                        ::fstat(fd, &st) == 0 && st.st_size == size && st.st_blocks * 512 >= size &&
                        ::lseek(fd, 0, SEEK_HOLE) < size;
    ::close(fd);
    return shaped;
#else
    (void)file, (void)size, (void)piece;
    return false;
#endif
}

// The clean-up of abandoned temporaries runs while the copy waits to publish:
// the copy's own temporary is not abandoned and stays.
TEST_P(CopyThrough, copiesEverythingAndShowsNoPartialFile) {
    std::set<std::string> seen;
    options.beforePublish = [&] {
        removeAbandonedTemporaries(u16(tree.path("out")));
        seen = namesIn(tree.path("out"));
    };

    const Result r = copy();
    ASSERT_TRUE(r.ok) << r.error;

    EXPECT_EQ(namesIn(tree.path("out")), std::set<std::string>{"a.jpg"});
    EXPECT_EQ(testing::readBytes(tree.path("out/a.jpg")), bytes);
    const struct stat st = testing::statOf(tree.path("out/a.jpg"));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, kTime.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, kTime.tv_nsec);
    if (!GetParam().hiddenTemporary) {
        EXPECT_TRUE(seen.empty());
    } else {
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.begin()->rfind(".a.jpg" + std::string(kTemporaryMark), 0), 0u);
        EXPECT_EQ(seen.begin()->size(), 6 + kTemporaryMark.size() + 8); // 8 random characters
    }
}

// A run may give up a copy whose data is complete but whose name is not yet
// taken: its temporary goes, on every method.
TEST_P(CopyThrough, aStagedCopyGivenUpLeavesNothing) {
    Staged staged = stageCopy(from, to, options);
    ASSERT_TRUE(staged.copy) << staged.result.error;

    staged.copy.reset();

    EXPECT_EQ(namesIn(tree.path("out")), std::set<std::string>{});
}

TEST_P(CopyThrough, neverReplacesADestinationThatAppearsDuringTheCopy) {
    options.beforePublish = [&] { tree.write("out/a.jpg", "other"); };

    const Result r = copy();

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, static_cast<ErrorCode>(EEXIST));
    EXPECT_EQ(testing::readBytes(tree.path("out/a.jpg")), "other");
    EXPECT_EQ(namesIn(tree.path("out")), std::set<std::string>{"a.jpg"});
}

TEST_P(CopyThrough, leavesNothingWhenTheDataFailsHalfWay) {
    // Only for this copy, and without a child process (the write-back's
    // thread and ThreadSanitizer do not survive a fork): the soft limit goes
    // back up afterwards.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limit = before;
    limit.rlim_cur = 100 << 10;
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int error = static_cast<int>(copy().error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(namesIn(tree.path("out")).empty());
}

// Another program appends to the source after every piece the copy writes;
// a copy that chased the end would never finish. The copy is the source as
// it was, with the time it had then.
TEST_P(CopyThrough, copiesTheSourceAsItWasWhenTheCopyBegan) {
    int appended = 0;
    options.afterChunk = [&] {
        if (++appended > 100)
            return; // keeps a copy that chases the end finite
        std::ofstream(tree.path("in/a.jpg"), std::ios::binary | std::ios::app)
            << testing::patternBytes(64 << 10);
    };

    const Result r = copy();
    ASSERT_TRUE(r.ok) << r.error;

    EXPECT_GT(appended, 0);
    const struct stat st = testing::statOf(tree.path("out/a.jpg"));
    ASSERT_EQ(st.st_size, static_cast<off_t>(bytes.size()));
    EXPECT_EQ(testing::readBytes(tree.path("out/a.jpg")), bytes);
    EXPECT_EQ(st.st_mtim.tv_sec, kTime.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, kTime.tv_nsec);
}

// Another program cuts the source short after the first piece: the copy
// would be short, or padded with zeros up to the size read at the start.
TEST_P(CopyThrough, failsAndLeavesNothingWhenTheSourceIsCutShort) {
    constexpr off_t kSparseSize = off_t{1} << 30;
    constexpr off_t kRoomySize = off_t{1} << 20;
    const std::string piece = testing::patternBytes(4096);
    enum class Layout { Dense, Sparse, HoleWithRoomBeyond };
    const struct {
        const char* label;
        Layout layout;
        off_t cutTo;
    } cases[] = {
        {"dense, cut in the middle", Layout::Dense, 100 << 10},
        {"dense, cut to nothing", Layout::Dense, 0},
        {"sparse, cut inside a hole", Layout::Sparse, kSparseSize / 4},
        // Copied as data, not searched for holes: the cut shows all the same.
        {"a hole but as many blocks as bytes, cut inside the hole", Layout::HoleWithRoomBeyond,
         kRoomySize / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto source = tree.write("in/a.jpg", c.layout == Layout::Dense ? bytes : "");
        if (c.layout == Layout::Sparse) {
            ASSERT_EQ(::truncate(source.c_str(), kSparseSize), 0);
            for (const off_t at : {off_t{0}, kSparseSize / 2, kSparseSize - 4096})
                testing::writeAt(source, at, piece);
            if (testing::statOf(source).st_blocks * 512 > 64 * 4096)
                GTEST_SKIP() << "the temporary folder's file system does not keep holes";
        }
        if (c.layout == Layout::HoleWithRoomBeyond &&
            !makeHoleWithRoomBeyond(source, kRoomySize, piece))
            GTEST_SKIP() << "the temporary folder's file system cannot take room past an end";
        bool cut = false;
        options.afterChunk = [&] {
            if (!std::exchange(cut, true)) {
                ASSERT_EQ(::truncate(source.c_str(), c.cutTo), 0);
            }
        };

        const Result r = copy();

        EXPECT_TRUE(cut);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, sourceChangedError());
        EXPECT_TRUE(namesIn(tree.path("out")).empty());
    }
}

// A 1 GiB file holding 4 KiB pieces of data, the rest holes: the copy takes
// about the blocks of the data, not of its size.
TEST_P(CopyThrough, keepsTheHolesOfASparseFile) {
    constexpr off_t kSize = off_t{1} << 30;
    constexpr off_t kPiece = 4096;
    const struct {
        const char* layout;
        std::vector<off_t> pieces;
    } cases[] = {
        {"data at the start, the middle and the end", {0, kSize / 2, kSize - kPiece}},
        {"a hole at the end", {kSize / 4}},
    };
    const std::string piece = testing::patternBytes(kPiece);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const auto source = tree.write("in/sparse.raw", "");
        ASSERT_EQ(::truncate(source.c_str(), kSize), 0);
        for (const off_t at : c.pieces)
            testing::writeAt(source, at, piece);
        const auto allocated = [](const std::filesystem::path& file) {
            return testing::statOf(file).st_blocks * off_t{512};
        };
        if (allocated(source) > 16 * kPiece)
            GTEST_SKIP() << "the temporary folder's file system does not keep holes";
        const auto target = tree.path("out/sparse.raw");
        std::filesystem::remove(target);

        const Result r = copyNoOverwrite(u16(source), u16(target), options);
        ASSERT_TRUE(r.ok) << r.error;

        EXPECT_EQ(testing::statOf(target).st_size, kSize);
        EXPECT_LE(allocated(target), 16 * kPiece);
        for (const off_t at : c.pieces)
            EXPECT_EQ(testing::readAt(target, at, kPiece), piece) << "at " << at;
        EXPECT_EQ(testing::readAt(target, kSize / 8, kPiece), std::string(kPiece, '\0'));
    }
}

// A hole in a file that has as many blocks as bytes is copied as the zeros it
// reads as: the bytes are the source's.
TEST_P(CopyThrough, copiesAFileWithAHoleAndRoomPastItsEnd) {
    constexpr off_t kSize = off_t{1} << 20;
    const auto source = tree.write("in/roomy.raw", "");
    if (!makeHoleWithRoomBeyond(source, kSize, testing::patternBytes(4096)))
        GTEST_SKIP() << "the temporary folder's file system cannot take room past an end";
    const auto target = tree.path("out/roomy.raw");

    const Result r = copyNoOverwrite(u16(source), u16(target), options);
    ASSERT_TRUE(r.ok) << r.error;

    EXPECT_EQ(testing::readBytes(target), testing::readBytes(source));
}

INSTANTIATE_TEST_SUITE_P(Methods, CopyThrough, ::testing::ValuesIn(testing::kCopyMethods),
                         testing::CopyMethodName());

#ifdef __linux__
std::size_t openDescriptors() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

// The write-back holds a descriptor of every piece it has not written yet; a
// run stops it with many waiting, and any left open would keep the copies'
// temporaries (and their space) until the program ends.
TEST(WriteBackTest, stopLetsGoOfEveryWaitingPieceAndTakesNoMore) {
    TempTree tree;
    // Dirty data to write, so that the thread is still busy when it stops.
    const std::string path = tree.write("a.jpg", std::string(16 << 20, 'x'));
    const std::size_t before = openDescriptors();
    {
        Fd file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(file.valid());
        WriteBack writeBack;
        writeBack.start(u16(tree.root()));
        ASSERT_NE(writeBack.queue(), nullptr);
        for (int i = 0; i < 1000; ++i)
            writeBack.queue()->add(file.get(), off_t{i} << 14, 1 << 14);
        writeBack.stop();
        // Only `file`, and the folder the final flush reports on.
        EXPECT_EQ(openDescriptors(), before + 2);
        writeBack.queue()->add(file.get());
        EXPECT_EQ(openDescriptors(), before + 2);
    }
    EXPECT_EQ(openDescriptors(), before);
}

// The pages of `path` not yet on the medium (dirty or being written), or
// nothing where the kernel cannot tell (cachestat is Linux 6.5 and later).
std::optional<std::uint64_t> unwrittenPages(const std::string& path) {
    struct Range {
        std::uint64_t offset, length;
    } range{0, 0};
    struct Stat {
        std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
    } stat{};
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    constexpr long kCachestat = 451;
    if (!file.valid() || ::syscall(kCachestat, file.get(), &range, &stat, 0) != 0)
        return std::nullopt;
    return stat.dirty + stat.writeback;
}

// Small copies finish on several threads; once 16 MiB of them are complete
// the thread writes out the file system, long before the kernel would on its
// own (30 s) and before the run's final flush.
TEST(WriteBackTest, smallCopiesAreWrittenOutTogetherWhileMoreFinish) {
    TempTree tree;
    const std::string earlier = tree.write("a.jpg", std::string(1 << 20, 'x'));
    struct statfs where {};
    ASSERT_EQ(::statfs(tree.root().c_str(), &where), 0);
    const std::optional<std::uint64_t> dirty = unwrittenPages(earlier);
    if (where.f_type == TMPFS_MAGIC || !dirty || *dirty == 0)
        GTEST_SKIP() << "no write-back to watch here";

    WriteBack writeBack;
    writeBack.start(u16(tree.root()));
    ASSERT_NE(writeBack.queue(), nullptr);
    std::vector<std::thread> copiers;
    for (int t = 0; t < 4; ++t)
        copiers.emplace_back([&] {
            for (int i = 0; i < 16; ++i)
                writeBack.queue()->copied(std::uint64_t{1} << 20);
        });
    for (std::thread& copier : copiers)
        copier.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (unwrittenPages(earlier) != 0u && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(unwrittenPages(earlier), 0u);
    EXPECT_TRUE(writeBack.stop());
    writeBack.queue()->copied(std::uint64_t{64} << 20); // after stop: nothing
}
#endif

} // namespace
} // namespace fennotra::fs::posix
