// A copy killed in the middle of a large file leaves no file under the
// destination name, nothing it leaves blocks a later copy of that name, and
// the clean-up of the next run removes what it left, but nothing of a copy
// that is still writing.
//
// The kill lands at a known point without racing the copy: a file-size limit
// makes the kernel signal the copying process when its write reaches the
// limit, the process stops itself there, and the test kills it with SIGKILL.
#include "fs/fs_internal.h"
#include "fs/posix_copy_strategy.h"
#include "tests/fs/copy_methods.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/hardening/scratch_mount.h"
#include "tests/support/temp_tree.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fennotra::fs::posix {
namespace {

using testing::CopyMethod;
using testing::namesIn;
using testing::TempTree;
using testing::u16;

constexpr std::size_t kFileBytes = std::size_t{16} << 20;
constexpr rlim_t kKilledAt = (rlim_t{6} << 20) + 4097;

// Sizes of the regular files that `pid` holds open, its unnamed ones included.
std::vector<off_t> openFileSizes(pid_t pid) {
    std::vector<off_t> sizes;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds)) {
        struct stat st {};
        if (::stat(fd.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            sizes.push_back(st.st_size);
    }
    return sizes;
}

class KilledCopy : public ::testing::TestWithParam<CopyMethod> {
protected:
    KilledCopy() {
        tree.write("in/big.jpg", bytes);
        tree.mkdir("out");
    }

    // Starts the copy in a child that stops itself once it has written
    // kKilledAt bytes; returns the stopped child.
    pid_t startCopyThatStopsHalfWay() {
        const pid_t child = ::fork();
        if (child == 0) {
            const struct rlimit limit = {kKilledAt, kKilledAt};
            std::signal(SIGXFSZ, [](int) { ::raise(SIGSTOP); });
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(2);
            // The parent's write-back thread is not here, and its queue's lock
            // may have been taken when the child was made: one of its own.
            CopyOptions own = options;
            fennotra::fs::WriteBack writeBack;
            if (own.writeBack) {
                writeBack.start(u16(tree.path("out")));
                own.writeBack = writeBack.queue();
            }
            ::_exit(copyNoOverwrite(from, to, own).ok ? 0 : 1);
        }
        return child;
    }

    TempTree tree;
    const std::string bytes = testing::patternBytes(kFileBytes);
    const std::u16string from = u16(tree.path("in/big.jpg"));
    const std::u16string to = u16(tree.path("out/big.jpg"));
    const CopyOptions options = testing::optionsFor(GetParam());
};

TEST_P(KilledCopy, leavesNoFileUnderTheNameAndTheCleanUpRemovesWhatItLeft) {
    const pid_t child = startCopyThatStopsHalfWay();
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    if (!WIFSTOPPED(status)) {
        ::kill(child, SIGKILL);
        FAIL() << "the copy did not stop half way (status " << status << ")";
    }

    // Half way: the child holds the partial copy, which nobody sees as big.jpg,
    // and the clean-up leaves whatever it is writing alone.
    const auto sizes = openFileSizes(child);
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), static_cast<off_t>(kKilledAt)), sizes.end());
    EXPECT_FALSE(std::filesystem::exists(tree.path("out/big.jpg")));
    const std::set<std::string> writing = namesIn(tree.path("out"));
    EXPECT_TRUE(removeAbandonedTemporaries(u16(tree.path("out"))).ok);
    EXPECT_EQ(namesIn(tree.path("out")), writing);

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Abandoned now: the clean-up removes it.
    const std::set<std::string> left = namesIn(tree.path("out"));
    EXPECT_EQ(left, writing);
    if (!GetParam().hiddenTemporary) {
        EXPECT_TRUE(left.empty());
    } else {
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left.begin()->rfind(".big.jpg" + std::string(kTemporaryMark), 0), 0u);
    }
    EXPECT_TRUE(removeAbandonedTemporaries(u16(tree.path("out"))).ok);
    EXPECT_TRUE(namesIn(tree.path("out")).empty());

    const Result again = copyNoOverwrite(from, to, options);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(testing::fileHolds(tree.path("out/big.jpg"), bytes));
}

INSTANTIATE_TEST_SUITE_P(Methods, KilledCopy, ::testing::ValuesIn(testing::kCopyMethods),
                         testing::CopyMethodName());

} // namespace
} // namespace fennotra::fs::posix
