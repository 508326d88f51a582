// A copy killed in the middle of a large file leaves no file under the
// destination name, and nothing it leaves blocks a later copy of that name.
//
// The kill lands at a known point without racing the copy: a file-size limit
// makes the kernel signal the copying process when its write reaches the
// limit, the process stops itself there, and the test kills it with SIGKILL.
#include "fs/posix_copy_strategy.h"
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

using testing::namesIn;
using testing::TempTree;
using testing::u16;

constexpr std::size_t kFileBytes = std::size_t{16} << 20;
constexpr rlim_t kKilledAt = (rlim_t{6} << 20) + 4097;

enum class Leaves { Nothing, HiddenTemporary };

struct Method {
    const char* name;
    Publish publish;
    DataPath data;
    Leaves leaves;
};

void PrintTo(const Method& method, std::ostream* out) {
    *out << method.name;
}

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

class KilledCopy : public ::testing::TestWithParam<Method> {
protected:
    KilledCopy() {
        tree.write("in/big.jpg", bytes);
        tree.mkdir("out");
        options.publish = GetParam().publish;
        options.data = GetParam().data;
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
            ::_exit(copyNoOverwrite(from, to, options).ok ? 0 : 1);
        }
        return child;
    }

    TempTree tree;
    const std::string bytes = testing::patternBytes(kFileBytes);
    const std::u16string from = u16(tree.path("in/big.jpg"));
    const std::u16string to = u16(tree.path("out/big.jpg"));
    CopyOptions options;
};

TEST_P(KilledCopy, leavesNoFileUnderTheNameAndNothingThatBlocksTheNextCopy) {
    const pid_t child = startCopyThatStopsHalfWay();
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    if (!WIFSTOPPED(status)) {
        ::kill(child, SIGKILL);
        FAIL() << "the copy did not stop half way (status " << status << ")";
    }

    // Half way: the child holds the partial copy, which nobody sees as big.jpg.
    const auto sizes = openFileSizes(child);
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), static_cast<off_t>(kKilledAt)), sizes.end());
    EXPECT_FALSE(std::filesystem::exists(tree.path("out/big.jpg")));

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const std::set<std::string> left = namesIn(tree.path("out"));
    if (GetParam().leaves == Leaves::Nothing) {
        EXPECT_TRUE(left.empty());
    } else {
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left.begin()->rfind(".big.jpg" + std::string(kTemporaryMark), 0), 0u);
    }

    const Result again = copyNoOverwrite(from, to, options);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(testing::fileHolds(tree.path("out/big.jpg"), bytes));
}

const Method kMethods[] = {
    {"Automatic", Publish::Automatic, DataPath::Automatic, Leaves::Nothing},
    {"AnonymousFile", Publish::AnonymousFile, DataPath::Automatic, Leaves::Nothing},
    {"AnonymousFileReadWrite", Publish::AnonymousFile, DataPath::ReadWrite, Leaves::Nothing},
    {"HiddenLink", Publish::HiddenLink, DataPath::Automatic, Leaves::HiddenTemporary},
    {"HiddenLinkReadWrite", Publish::HiddenLink, DataPath::ReadWrite, Leaves::HiddenTemporary},
    {"HiddenRename", Publish::HiddenRename, DataPath::Automatic, Leaves::HiddenTemporary},
    {"ExclusiveCreate", Publish::ExclusiveCreate, DataPath::Automatic, Leaves::HiddenTemporary},
};

INSTANTIATE_TEST_SUITE_P(Methods, KilledCopy, ::testing::ValuesIn(kMethods),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fennotra::fs::posix
