// Reading a whole file for the list loader, and flushing a target folder.
#include "fs/fs.h"
#include "tests/fs/block_bytes.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/support/temp_tree.h"
#include "tests/support/unprivileged.h"
#include "text/utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace fennotra::fs {
namespace {

using testing::TempTree;
using testing::u16;

TEST(ReadWholeFile, readsEveryByte) {
    TempTree tree;
    // Empty, one byte, and 1 MiB + 5 = 1048581 bytes, so that the end falls just past a round
    // size.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{(1 << 20) + 5}}) {
        SCOPED_TRACE(size);
        const std::string bytes = testing::patternBytes(size);
        Block<char> read;
        ASSERT_TRUE(readWholeFile(u16(tree.write("list.txt", bytes)), read).ok);
        EXPECT_EQ(view(read), bytes);
    }
}

// Files under /proc report a size of 0 and still have content, so a reader that trusts the size
// would return nothing.
TEST(ReadWholeFile, readsFilesThatReportNoSize) {
    Block<char> read;
    ASSERT_TRUE(readWholeFile(u"/proc/version", read).ok);
    // Needed beside the comparison below, which two empty results would also pass.
    EXPECT_NE(read.size(), 0u);
    EXPECT_EQ(view(read), testing::readBytes("/proc/version"));
}

// Refused at once, whatever is at the other end: a FIFO whose writer stays
// open would block the read for ever, and /dev/zero never ends. Each read runs
// in a child with a deadline and a memory limit, so that a wrong answer fails
// the test instead of hanging it or taking all memory.
TEST(ReadWholeFile, refusesWhatIsNotARegularFile) {
    TempTree tree;
    const auto fifo = tree.path("fifo");
    testing::makeFifo(fifo);
    // On Linux, opening a FIFO for both reading and writing does not wait for another side. The
    // open descriptor then counts as a writer, so a reader would never see the end.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    for (const std::u16string& path : {u16(fifo), std::u16string(u"/dev/zero")}) {
        SCOPED_TRACE(text::toUtf8(path));
        // The alarm is set inside the child because fork does not pass on a pending one. When it
        // fires, the signal ends the child and runInChild returns -1.
        const int outcome = testing::runInChild([&] {
            ::alarm(60);
            if (testing::kAddressSpaceCanBeLimited) {
                // 2 GiB of address space, so that an endless read fails to allocate. Where no
                // limit can be set, only the alarm stops it.
                const rlim_t room = rlim_t{1} << 31;
                const struct rlimit limit = {room, room};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            try {
                Block<char> read;
                const Result r = readWholeFile(path, read);
                return r.ok ? 1 : r.error == notRegularFileError() ? 0 : 2;
            } catch (...) {
                // An exception must not leave the body, or the child would carry on with the
                // parent's test code.
                return 3;
            }
        });
        EXPECT_EQ(outcome, 0) << "1: read, 2: another error, 3: threw, -1: hung";
    }
    ::close(writer);
}

TEST(ReadPipe, readsAPipeUntilItsWriterHasGone) {
    TempTree tree;
    const auto fifo = tree.path("fifo");
    testing::makeFifo(fifo);
    // 262147 bytes are more than a Linux pipe holds by default, so reader and writer have to take
    // turns and one read cannot fetch everything.
    const std::string bytes = testing::patternBytes((std::size_t{1} << 18) + 3);
    // A thread of its own is needed because opening a FIFO for writing waits until a reader opens
    // it.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0)
                    break;
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
    });
    Block<char> read;
    const Result r = readPipe(u16(fifo), read);
    // Joined before the first ASSERT, because returning with a joinable thread would end the whole
    // program.
    writer.join();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(view(read), bytes);

    // A failed read must leave the caller's block as it was.
    Block<char> kept = keptBytes();
    EXPECT_EQ(readPipe(u16(tree.path("missing")), kept).error, static_cast<ErrorCode>(ENOENT));
    EXPECT_EQ(view(kept), "kept");
}

TEST(ReadWholeFile, reportsTheSystemError) {
    TempTree tree;
    tree.write("list.txt", "x");
    tree.mkdir("folder");
    // Opening a folder for reading succeeds on POSIX, yet EISDIR is expected, not the error for
    // other irregular files. "list.txt/x" uses a file as a folder and gives ENOTDIR.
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
        Block<char> read = keptBytes();
        const Result r = readWholeFile(c.path, read);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, static_cast<ErrorCode>(c.error));
        EXPECT_EQ(view(read), "kept");
    }
}

TEST(ReadWholeFile, needsReadPermission) {
    TempTree tree;
    const auto file = tree.write("list.txt", "x");
    // The owner may write but not read. Root would pass that check regardless, so the read runs
    // unprivileged.
    testing::setMode(file, 0200);
    const std::u16string path = u16(file);
    EXPECT_EQ(testing::runUnprivileged([&] {
                  Block<char> read;
                  return static_cast<int>(readWholeFile(path, read).error);
              }),
              EACCES);
}

TEST(FlushFolder, flushesAFolderAndReportsAnythingElse) {
    TempTree tree;
    tree.write("a.jpg", "x");
    EXPECT_TRUE(flushFolder(u16(tree.root())).ok);
    EXPECT_EQ(flushFolder(u16(tree.path("missing"))).error, static_cast<ErrorCode>(ENOENT));
    // A regular file can be flushed as well, so success here would hide that the path is no
    // folder.
    EXPECT_EQ(flushFolder(u16(tree.path("a.jpg"))).error, static_cast<ErrorCode>(ENOTDIR));
}

} // namespace
} // namespace fennotra::fs
