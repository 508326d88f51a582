// The two runs on their own, as plain work on the arguments given; their
// questions, busy state and notice are the window's (tests/ui_shared).
#include "fs/fs.h"
#include "runs/runs.h"
#include "tests/runs/recording_host.h"
#include "tests/support/folder_names.h"
#include "tests/support/temp_tree.h"
#include "text/utf8.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace fennotra::testing {
namespace {

namespace stdfs = std::filesystem;
using Entries = std::vector<std::u16string>;

enum class RunKind { Copy, Delete };

void start(RunKind run, RecordingHost& host, const std::u16string& target) {
    host.bar.setMaximum(host.entries.size());
    host.bar.setPosition(0);
    if (run == RunKind::Copy)
        runs::copyRun(host, target);
    else
        runs::deleteRun(host);
}

const char* name(RunKind run) {
    return run == RunKind::Copy ? "copy" : "delete";
}

std::u16string notFound(const std::u16string& entry) {
    return u"ERROR - file not found: " + entry;
}

class RunsTest : public ::testing::Test {
protected:
    TempTree tree;
    RecordingHost host;
};

TEST_F(RunsTest, resultLinesOfAnEarlierRunAreReportedAsNotFound) {
    for (RunKind run : {RunKind::Copy, RunKind::Delete}) {
        SCOPED_TRACE(name(run));
        TempTree files;
        files.mkdir("out");
        RecordingHost fresh;
        fresh.entries = {u16(files.write("a.jpg", "A")), u16(files.path("gone.jpg"))};
        const std::u16string target = u16(files.path("out"));
        start(run, fresh, target);
        const Entries earlier = fresh.entries;

        start(run, fresh, target);

        EXPECT_EQ(fresh.entries, (Entries{notFound(earlier[0]), notFound(earlier[1])}));
        if (run == RunKind::Copy) {
            EXPECT_EQ(namesIn(files.path("out")), std::set<std::string>{"a.jpg"});
        }
    }
}

#ifdef __linux__
// Such a file reports 4096 bytes and ends after a few: to the copy it is a
// file cut short while it was copied, which gives no copy, only the line.
TEST_F(RunsTest, sourceEndingBeforeItsSizeIsAnErrorLineAndLeavesNothing) {
    const stdfs::path online = "/sys/devices/system/cpu/online";
    ASSERT_GT(stdfs::file_size(online), readBytes(online).size());
    const std::u16string source = u16(online);
    host.entries = {source};
    const std::u16string target = fs::withTrailingSeparator(u16(tree.path("out")));
    tree.mkdir("out");

    start(RunKind::Copy, host, target);

    EXPECT_EQ(host.entries, Entries{u"ERROR - can not copy file: " + source + u" to " + target +
                                    u"online: The file changed while it was copied"});
    EXPECT_TRUE(namesIn(tree.path("out")).empty());
}
#endif

} // namespace
} // namespace fennotra::testing
