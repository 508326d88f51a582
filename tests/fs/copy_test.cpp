// Copy without overwrite through the public interface.
#include "fs/fs.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/support/error_codes.h"
#include "tests/support/temp_tree.h"
#include "tests/support/unprivileged.h"
#include "text/utf8.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace fennotra::fs {
namespace {

using testing::namesIn;
using testing::TempTree;
using testing::u16;
namespace stdfs = std::filesystem;

// The nanosecond part is not zero, so a copy that keeps whole seconds only is caught, and the time
// lies so far back that a file merely stamped at creation cannot match it.
constexpr struct timespec kOldTime = {1234567890, 123456789};

// Each case gets a fresh tree. The sizes run from an empty file to 3 MiB and 17 bytes, which is no
// multiple of any usual block size, so the last read is a short one. Mode 0444 asks for a copy
// that ends without a write bit although data had to be written to it.
TEST(CopyNoOverwrite, copiesBytesModificationTimeAndPermissionBits) {
    const struct {
        std::size_t size;
        mode_t mode;
    } cases[] = {
        {0, 0644}, {1, 0600}, {100 << 10, 0444}, {(3 << 20) + 17, 0754}, {10, 04711},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " mode " << std::oct << c.mode);
        TempTree tree;
        const std::string bytes = testing::patternBytes(c.size);
        const auto source = tree.write("in/a.jpg", bytes);
        testing::setMode(source, c.mode);
        // Set after the write, which would otherwise leave its own modification time on the
        // source.
        testing::setTimes(source, kOldTime);
        tree.mkdir("out");

        const Result r = copyNoOverwrite(u16(source), u16(tree.path("out/a.jpg")));
        ASSERT_TRUE(r.ok) << r.error;

        // Comparing the whole listing, not just looking for a.jpg, also shows that no working file
        // stays beside the copy.
        EXPECT_EQ(namesIn(tree.path("out")), std::set<std::string>{"a.jpg"});
        EXPECT_EQ(testing::readBytes(tree.path("out/a.jpg")), bytes);
        const struct stat copied = testing::statOf(tree.path("out/a.jpg"));
        // The mask drops the file type bits but keeps set-user-ID, set-group-ID and sticky. With
        // 0777 the case 04711 would be compared as 0711 against 04711 and fail.
        EXPECT_EQ(copied.st_mode & 07777, c.mode);
        EXPECT_EQ(copied.st_mtim.tv_sec, kOldTime.tv_sec);
        EXPECT_EQ(copied.st_mtim.tv_nsec, kOldTime.tv_nsec);
        // The source is read, never written.
        EXPECT_EQ(testing::readBytes(source), bytes);
        EXPECT_EQ(testing::statOf(source).st_mtim.tv_nsec, kOldTime.tv_nsec);
    }
}

// Such files report a size of 0 although they hold text.
TEST(CopyNoOverwrite, copiesFilesThatReportNoSize) {
    TempTree tree;
    // A precondition: with a real size reported here, the test would no longer reach the case it
    // is for.
    ASSERT_EQ(testing::statOf("/proc/version").st_size, 0);
    ASSERT_TRUE(copyNoOverwrite(u"/proc/version", u16(tree.path("version"))).ok);
    const std::string copied = testing::readBytes(tree.path("version"));
    // A copy that trusted the size of 0 would stop at once and leave an empty file. This check
    // also keeps the comparison below from passing on two empty strings.
    EXPECT_FALSE(copied.empty());
    EXPECT_EQ(copied, testing::readBytes("/proc/version"));
}

// Root passes permission checks that stop others, so the plain copy is repeated without that
// privilege. The source is readable by all and the folder writable by all; nothing else is
// granted. Setting an explicit modification time needs ownership of the file, which the copying
// user has because it created the copy.
TEST(CopyNoOverwrite, copiesAsAnUnprivilegedUser) {
    TempTree tree;
    const std::string bytes = testing::patternBytes(70000);
    const auto source = tree.write("in/a.jpg", bytes);
    testing::setMode(source, 0444);
    testing::setTimes(source, kOldTime);
    testing::setMode(tree.mkdir("out"), 0777);
    const std::u16string from = u16(source), to = u16(tree.path("out/a.jpg"));

    // The callable yields an int, so the error code itself is passed out; a successful copy
    // carries 0.
    EXPECT_EQ(
        testing::runUnprivileged([&] { return static_cast<int>(copyNoOverwrite(from, to).error); }),
        0);
    EXPECT_EQ(testing::readBytes(tree.path("out/a.jpg")), bytes);
    EXPECT_EQ(testing::statOf(tree.path("out/a.jpg")).st_mtim.tv_sec, kOldTime.tv_sec);
}

// Whatever already holds the name blocks the copy, and the error is the same for a file, a link or
// a folder. Each kind is built in its own tree, so nothing left by one can affect the next.
TEST(CopyNoOverwrite, refusesAnExistingDestinationAndLeavesItAlone) {
    enum class Kind { File, LinkToFile, DanglingLink, Folder };
    for (const Kind kind : {Kind::File, Kind::LinkToFile, Kind::DanglingLink, Kind::Folder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TempTree tree;
        const auto source = tree.write("in/a.jpg", "new bytes");
        const auto target = tree.mkdir("out");
        const auto destination = tree.path("out/a.jpg");
        const auto elsewhere = tree.path("elsewhere.jpg");
        switch (kind) {
        case Kind::File:
            tree.write("out/a.jpg", "old");
            break;
        case Kind::LinkToFile:
            tree.write("elsewhere.jpg", "old");
            stdfs::create_symlink(elsewhere, destination);
            break;
        // A check that follows links finds nothing here, and a plain create would then write
        // through the link and make elsewhere.jpg. The name itself is taken, so the copy must
        // still refuse.
        case Kind::DanglingLink:
            stdfs::create_symlink(elsewhere, destination);
            break;
        case Kind::Folder:
            tree.mkdir("out/a.jpg");
            break;
        }
        // Taken after the obstacle is in place, so an equal listing afterwards means that the
        // obstacle is still there and no working file was added.
        const auto before = namesIn(target);

        const Result r = copyNoOverwrite(u16(source), u16(destination));

        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, testing::kFileExistsError);
        EXPECT_EQ(systemErrorText(r.error), u"File exists");
        EXPECT_EQ(namesIn(target), before);
        if (kind == Kind::File || kind == Kind::LinkToFile) {
            // For the link this reads through to elsewhere.jpg, so it also shows that the file
            // behind the link was not overwritten.
            EXPECT_EQ(testing::readBytes(destination), "old");
        }
        if (kind == Kind::DanglingLink) {
            EXPECT_FALSE(stdfs::exists(elsewhere));
        }
    }
}

// All rows share one tree. That works because each must fail and leave "out" empty, which is
// checked after every row. Paths that use the regular file a.jpg as a folder give ENOTDIR, whereas
// a destination ending in a slash names the folder itself and gives EISDIR. The last row holds an
// unpaired surrogate that no file name can carry, so it is refused as invalid.
TEST(CopyNoOverwrite, reportsSourceAndTargetProblemsAndLeavesNothing) {
    TempTree tree;
    const auto good = tree.write("in/a.jpg", "x");
    tree.mkdir("in/folder");
    testing::makeFifo(tree.path("in/fifo"));
    tree.mkdir("out");
    const std::u16string in = u16(tree.path("in")), out = u16(tree.path("out"));
    const struct {
        std::u16string source;
        std::u16string destination;
        int error;
    } cases[] = {
        {in + u"/missing.jpg", out + u"/a.jpg", ENOENT},
        {in + u"/folder", out + u"/a.jpg", EISDIR},
        {in + u"/fifo", out + u"/a.jpg", EINVAL}, // would never end
        {in + u"/a.jpg/x", out + u"/a.jpg", ENOTDIR},
        {u"", out + u"/a.jpg", ENOENT},
        {u16(good), out + u"/missing/a.jpg", ENOENT},
        {u16(good), in + u"/a.jpg/a.jpg", ENOTDIR},
        {u16(good), out + u"/", EISDIR},
        {u16(good), u"", ENOENT},
        {u16(good), out + u"/\xDC00.jpg", EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::toUtf8(c.source) + " -> " + text::toUtf8(c.destination));
        const Result r = copyNoOverwrite(c.source, c.destination);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, static_cast<ErrorCode>(c.error));
        EXPECT_TRUE(namesIn(tree.path("out")).empty());
    }
}

TEST(CopyNoOverwrite, failsWithoutWritePermissionOnTheTargetFolder) {
    TempTree tree;
    const auto source = tree.write("in/a.jpg", "x");
    // Mode 0555 still allows listing and entering the folder but not creating names in it. Root
    // would not be held back by this, hence the unprivileged run.
    testing::setMode(tree.mkdir("out"), 0555);
    const std::u16string from = u16(source), to = u16(tree.path("out/a.jpg"));

    EXPECT_EQ(
        testing::runUnprivileged([&] { return static_cast<int>(copyNoOverwrite(from, to).error); }),
        EACCES);
    EXPECT_TRUE(namesIn(tree.path("out")).empty());
}

TEST(CopyNoOverwrite, failureInTheMiddleOfTheDataLeavesNothing) {
    TempTree tree;
    const auto source = tree.write("in/a.jpg", testing::patternBytes(1 << 20));
    tree.mkdir("out");
    const std::u16string from = u16(source), to = u16(tree.path("out/a.jpg"));

    // The size limit and the signal setting apply to a whole process, so they are made in a child
    // and cannot disturb later tests.
    const int error = testing::runInChild([&] {
        // The source is 1 MiB and the limit 64 KiB, so the copy starts well and a write fails
        // after 65536 bytes.
        const struct rlimit limit = {64 << 10, 64 << 10};
        // By default this signal ends the process at the limit. Ignored, it lets the write return
        // EFBIG, which the copy can then report and clean up after.
        std::signal(SIGXFSZ, SIG_IGN);
        // 255 differs from EFBIG, so a limit that could not be set is not taken for the expected
        // failure.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 255;
        return static_cast<int>(copyNoOverwrite(from, to).error);
    });

    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(namesIn(tree.path("out")).empty());
}

} // namespace
} // namespace fennotra::fs
