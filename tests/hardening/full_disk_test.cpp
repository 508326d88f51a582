// A target file system that fills up in the middle of a copy: the copy that
// hit the limit says so in the OS's words and leaves nothing behind, the
// copies before it stay whole, and the run goes on.
#include "fs/posix_copy_strategy.h"
#include "runs/runs.h"
#include "tests/fs/copy_methods.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/hardening/scratch_mount.h"
#include "tests/support/temp_tree.h"
#include "tests/ui_shared/recording_run_window.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fennotra::testing {
namespace {

constexpr std::size_t kKiB = 1024;

TEST(FullDisk, copyRunReportsTheFullTargetAndLeavesNoPartialFile) {
    TempTree tree;
    const std::string a = patternBytes(700 * kKiB), b = patternBytes(700 * kKiB + 1);
    const std::string tooBig = patternBytes(1024 * kKiB), small = patternBytes(100 * kKiB);
    const std::u16string sources[] = {
        u16(tree.write("in/a.jpg", a)), u16(tree.write("in/b.jpg", b)),
        u16(tree.write("in/c.jpg", tooBig)), u16(tree.write("in/d.jpg", small))};
    std::string whyNot;
    const auto target = ScratchMount::tmpfs(tree.mkdir("target"), 2048 * kKiB, whyNot);
    if (!target)
        GTEST_SKIP() << whyNot;
    const std::u16string folder = u16(target->path());

    RecordingRunWindow host;
    host.entries.assign(std::begin(sources), std::end(sources));
    host.chosenFolder = folder;
    host.answers = {true};
    host.logic.BitBtn2Click();

    const auto copied = [&](int i, const char16_t* name) {
        return u"OK - file: " + sources[i] + u" copied to " + folder + u"/" + name;
    };
    EXPECT_EQ(host.entries,
              (std::vector<std::u16string>{copied(0, u"a.jpg"), copied(1, u"b.jpg"),
                                           u"ERROR - can not copy file: " + sources[2] + u" to " +
                                               folder + u"/c.jpg: No space left on device",
                                           copied(3, u"d.jpg")}));
    EXPECT_EQ(host.calls.back(), RecordingRunWindow::boxCall("notify", u"Färdig!", u"Information"));
    EXPECT_EQ(namesIn(target->path()), (std::set<std::string>{"a.jpg", "b.jpg", "d.jpg"}));
    EXPECT_TRUE(fileHolds(target->path() / "a.jpg", a));
    EXPECT_TRUE(fileHolds(target->path() / "b.jpg", b));
    EXPECT_TRUE(fileHolds(target->path() / "d.jpg", small));
    // No descriptor of the failed copy keeps its blocks: only the three
    // copies use space, in whole pages.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto pages = [&](const std::string& bytes) { return (bytes.size() + page - 1) / page; };
    EXPECT_EQ(usedBytes(target->path()), (pages(a) + pages(b) + pages(small)) * page);
}

class FullDiskMethod : public ::testing::TestWithParam<CopyMethod> {};

// Every way of writing and publishing, on a real full file system rather than
// a file-size limit: ENOSPC may come from a write, the last flush of the data
// or the name's creation.
TEST_P(FullDiskMethod, failsWithNoSpaceLeavesNothingAndFreesTheSpace) {
    TempTree tree;
    const std::string tooBig = patternBytes(600 * kKiB + 5), fits = patternBytes(200 * kKiB);
    tree.write("in/big.jpg", tooBig);
    tree.write("in/fits.jpg", fits);
    std::string whyNot;
    const auto target = ScratchMount::tmpfs(tree.mkdir("target"), 1024 * kKiB, whyNot);
    if (!target)
        GTEST_SKIP() << whyNot;
    tree.write("target/filler", patternBytes(600 * kKiB));
    const std::size_t usedBefore = usedBytes(target->path());

    const fs::posix::CopyOptions options = optionsFor(GetParam());
    const auto copy = [&](const char* name) {
        return fs::posix::copyNoOverwrite(u16(tree.path("in") / name), u16(target->path() / name),
                                          options);
    };

    const fs::Result full = copy("big.jpg");
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.error, static_cast<fs::ErrorCode>(ENOSPC));
    EXPECT_EQ(namesIn(target->path()), std::set<std::string>{"filler"});
    EXPECT_EQ(usedBytes(target->path()), usedBefore);

    ASSERT_TRUE(copy("fits.jpg").ok);
    EXPECT_TRUE(fileHolds(target->path() / "fits.jpg", fits));
}

INSTANTIATE_TEST_SUITE_P(Methods, FullDiskMethod, ::testing::ValuesIn(kCopyMethods),
                         CopyMethodName());

} // namespace
} // namespace fennotra::testing
