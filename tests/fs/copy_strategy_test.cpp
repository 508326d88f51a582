// Every way the copy can write and publish keeps the same promises: the
// destination is never replaced and a failed copy leaves nothing behind.
#include "fs/posix_copy_strategy.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/support/temp_tree.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace fennotra::fs::posix {
namespace {

using testing::namesIn;
using testing::TempTree;
using testing::u16;

enum class Seen { Nothing, HiddenTemporary };

struct Method {
    const char* name;
    Publish publish;
    DataPath data;
    Seen seenBeforePublish; // what the target folder shows while the name is not yet taken
};

void PrintTo(const Method& method, std::ostream* out) {
    *out << method.name;
}

class CopyMethod : public ::testing::TestWithParam<Method> {
protected:
    CopyMethod() {
        tree.write("in/a.jpg", bytes);
        testing::setMode(tree.path("in/a.jpg"), 0640);
        testing::setTimes(tree.path("in/a.jpg"), {1234567890, 5});
        tree.mkdir("out");
        options.publish = GetParam().publish;
        options.data = GetParam().data;
        options.chunkBytes = 64 << 10; // several calls for one file
    }

    Result copy() const { return copyNoOverwrite(from, to, options); }

    TempTree tree;
    const std::string bytes = testing::patternBytes((200 << 10) + 3);
    const std::u16string from = u16(tree.path("in/a.jpg"));
    const std::u16string to = u16(tree.path("out/a.jpg"));
    CopyOptions options;
};

TEST_P(CopyMethod, copiesEverythingAndShowsNoPartialFile) {
    std::set<std::string> seen;
    options.beforePublish = [&] { seen = namesIn(tree.path("out")); };

    ASSERT_TRUE(copy().ok);

    EXPECT_EQ(namesIn(tree.path("out")), std::set<std::string>{"a.jpg"});
    EXPECT_EQ(testing::readBytes(tree.path("out/a.jpg")), bytes);
    const struct stat st = testing::statOf(tree.path("out/a.jpg"));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 5);
    if (GetParam().seenBeforePublish == Seen::Nothing) {
        EXPECT_TRUE(seen.empty());
    } else {
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.begin()->rfind(".a.jpg" + std::string(kTemporaryMark), 0), 0u);
    }
}

TEST_P(CopyMethod, neverReplacesADestinationThatAppearsDuringTheCopy) {
    options.beforePublish = [&] { tree.write("out/a.jpg", "other"); };

    const Result r = copy();

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, static_cast<ErrorCode>(EEXIST));
    EXPECT_EQ(testing::readBytes(tree.path("out/a.jpg")), "other");
    EXPECT_EQ(namesIn(tree.path("out")), std::set<std::string>{"a.jpg"});
}

TEST_P(CopyMethod, leavesNothingWhenTheDataFailsHalfWay) {
    const int error = testing::runInChild([&] {
        const struct rlimit limit = {100 << 10, 100 << 10};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 255;
        return static_cast<int>(copy().error);
    });

    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(namesIn(tree.path("out")).empty());
}

const Method kMethods[] = {
    {"Automatic", Publish::Automatic, DataPath::Automatic, Seen::Nothing},
#ifdef __linux__
    {"AnonymousFile", Publish::AnonymousFile, DataPath::Automatic, Seen::Nothing},
    {"AnonymousFileReadWrite", Publish::AnonymousFile, DataPath::ReadWrite, Seen::Nothing},
    {"HiddenRename", Publish::HiddenRename, DataPath::Automatic, Seen::HiddenTemporary},
#endif
    {"HiddenLink", Publish::HiddenLink, DataPath::Automatic, Seen::HiddenTemporary},
    {"HiddenLinkReadWrite", Publish::HiddenLink, DataPath::ReadWrite, Seen::HiddenTemporary},
    {"ExclusiveCreate", Publish::ExclusiveCreate, DataPath::Automatic, Seen::HiddenTemporary},
    {"ExclusiveCreateReadWrite", Publish::ExclusiveCreate, DataPath::ReadWrite,
     Seen::HiddenTemporary},
};

INSTANTIATE_TEST_SUITE_P(Methods, CopyMethod, ::testing::ValuesIn(kMethods),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fennotra::fs::posix
