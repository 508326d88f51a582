// The window and fennotra-batch over the same list and the same files: the
// program prints exactly the lines the window shows.
#include "tests/batch/run_program.h"
#include "tests/ui/ui_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace fennotra::testing {
namespace {

namespace stdfs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class WindowTwin : public WindowTest {
protected:
    // Sources (one name twice, Swedish letters, a missing file, an empty
    // line), written anew before each side's run.
    void writeSources() {
        tree.write("src/a.jpg", "a");
        tree.write("src/b/a.jpg", "b");
        tree.write("src/å ä ö.jpg", "c");
        stdfs::remove_all(tree.path("out"));
        tree.mkdir("out");
    }
    std::vector<std::string> list() const {
        return {tree.path("src/a.jpg").string(), tree.path("src/b/a.jpg").string(),
                tree.path("src/å ä ö.jpg").string(), tree.path("src/missing.jpg").string(), ""};
    }
    std::string listFile() const { return tree.path("list.txt").string(); }
    std::string outFolder() const { return tree.path("out").string(); }
};

TEST_F(WindowTwin, copyPrintsTheWindowsLines) {
    writeSources();
    loadList(list());
    dialogs.folderAnswers.push_back(qpath(outFolder()));
    dialogs.confirmAnswers.push_back(true);
    open.click("BitBtn2");
    const std::vector<std::string> windowLines = open.shownEntries();
    ASSERT_EQ(windowLines.size(), 5u);

    writeSources();
    const ProgramRun run = runBatchProgram({"copy", listFile(), outFolder(), "--verbose"});

    EXPECT_EQ(linesOf(run.out), windowLines);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fennotra-batch: 2 OK, 3 ERROR\n");
}

TEST_F(WindowTwin, deletePrintsTheWindowsLines) {
    writeSources();
    std::vector<std::string> lines = list();
    lines.push_back(lines.front()); // gone by the time its second line comes
    loadList(lines);
    dialogs.confirmAnswers.insert(dialogs.confirmAnswers.end(), {true, true});
    open.click("BitBtn3");
    const std::vector<std::string> windowLines = open.shownEntries();
    ASSERT_EQ(windowLines.size(), 6u);

    writeSources();
    const ProgramRun run = runBatchProgram({"delete", "--yes", listFile(), "--verbose"});

    EXPECT_EQ(linesOf(run.out), windowLines);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fennotra-batch: 3 OK, 3 ERROR\n");
}

} // namespace
} // namespace fennotra::testing
