// A FAT file system, as on memory cards and USB sticks: no hard links and no
// anonymous files, so the copy has to fall back to another way of taking
// the destination name, with the same promises.
#include "fs/fs.h"
#include "fs/fs_internal.h"
#include "fs/posix_copy_strategy.h"
#include "runs/runs.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/hardening/scratch_mount.h"
#include "tests/support/temp_tree.h"
#include "tests/ui_shared/recording_run_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace fennotra::testing {
namespace {

constexpr std::size_t kKiB = 1024;

TEST(FatTarget, copyRunNeverReplacesAndLeavesNothingPartialWhenFull) {
    TempTree tree;
    const std::string a = patternBytes(1024 * kKiB), other = patternBytes(10);
    const std::string tooBig = patternBytes(3072 * kKiB), small = patternBytes(100 * kKiB + 1);
    const std::u16string sources[] = {
        u16(tree.write("in/a.jpg", a)), u16(tree.write("in/other/a.jpg", other)),
        u16(tree.write("in/big.jpg", tooBig)), u16(tree.write("in/small.jpg", small))};
    std::string whyNot;
    const auto target =
        ScratchMount::fat(tree.path("fat.img"), tree.mkdir("card"), 4096 * kKiB, whyNot);
    if (!target)
        GTEST_SKIP() << whyNot;
    SCOPED_TRACE("mounted by " + target->kind());
    const std::u16string folder = u16(target->path());

    RecordingRunWindow host;
    host.entries.assign(std::begin(sources), std::end(sources));
    host.chosenFolder = folder;
    host.answers = {true};
    host.logic.BitBtn2Click();

    // fusefat answers a full card with EPERM; the line carries whatever the
    // file system said.
    const char16_t* const full =
        target->kind() == "fusefat" ? u"Operation not permitted" : u"No space left on device";
    const auto failed = [&](int i, const char16_t* name, const char16_t* why) {
        return u"ERROR - can not copy file: " + sources[i] + u" to " + folder + u"/" + name +
               u": " + why;
    };
    EXPECT_EQ(host.entries,
              (std::vector<std::u16string>{
                  u"OK - file: " + sources[0] + u" copied to " + folder + u"/a.jpg",
                  failed(1, u"a.jpg", u"File exists"), failed(2, u"big.jpg", full),
                  u"OK - file: " + sources[3] + u" copied to " + folder + u"/small.jpg"}));
    EXPECT_EQ(namesIn(target->path()), (std::set<std::string>{"a.jpg", "small.jpg"}));
    EXPECT_TRUE(fileHolds(target->path() / "a.jpg", a));
    EXPECT_TRUE(fileHolds(target->path() / "small.jpg", small));
}

// Without any way to publish that refuses to replace by itself, the copy
// still writes its data once, into one hidden temporary that the clean-up of
// abandoned ones leaves alone while its copy runs.
TEST(FatTarget, copyWritesItsDataOnceIntoATemporaryTheCleanUpLeavesAlone) {
    TempTree tree;
    const std::string bytes = patternBytes(300 * kKiB + 1);
    const std::u16string source = u16(tree.write("in/a.jpg", bytes));
    std::string whyNot;
    const auto target =
        ScratchMount::fat(tree.path("fat.img"), tree.mkdir("card"), 4096 * kKiB, whyNot);
    if (!target)
        GTEST_SKIP() << whyNot;
    SCOPED_TRACE("mounted by " + target->kind());
    fs::posix::CopyOptions options;
    options.chunkBytes = 64 * kKiB;
    int pieces = 0, publishing = 0;
    std::set<std::string> seen;
    options.afterChunk = [&] { ++pieces; };
    options.beforePublish = [&] {
        ++publishing;
        fs::removeAbandonedTemporaries(u16(target->path()));
        seen = namesIn(target->path());
    };

    const fs::Result r = fs::posix::copyNoOverwrite(source, u16(target->path() / "a.jpg"), options);
    ASSERT_TRUE(r.ok) << r.error;

    EXPECT_EQ(pieces, 5);
    EXPECT_EQ(publishing, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.begin()->rfind(".a.jpg" + std::string(fs::kTemporaryMark), 0), 0u);
    EXPECT_EQ(namesIn(target->path()), std::set<std::string>{"a.jpg"});
    EXPECT_TRUE(fileHolds(target->path() / "a.jpg", bytes));
}

// FAT holds no holes, and through FUSE a file grows only by being written at
// its end: a sparse source arrives whole, its holes as zeros.
TEST(FatTarget, copiesASparseFileWithItsHolesAsZeros) {
    TempTree tree;
    const std::string data = patternBytes(4 * kKiB);
    std::string expected(1024 * kKiB, '\0');
    expected.replace(256 * kKiB, data.size(), data);
    const auto source = tree.write("in/sparse.raw", "");
    ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(expected.size())), 0);
    writeAt(source, 256 * kKiB, data);
    std::string whyNot;
    const auto target =
        ScratchMount::fat(tree.path("fat.img"), tree.mkdir("card"), 4096 * kKiB, whyNot);
    if (!target)
        GTEST_SKIP() << whyNot;
    SCOPED_TRACE("mounted by " + target->kind());

    const fs::Result r = fs::copyNoOverwrite(u16(source), u16(target->path() / "sparse.raw"));
    ASSERT_TRUE(r.ok) << r.error;

    EXPECT_TRUE(fileHolds(target->path() / "sparse.raw", expected));
}

} // namespace
} // namespace fennotra::testing
