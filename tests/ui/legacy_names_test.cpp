// A list without a mark that names a file in a legacy 8-bit encoding: the row
// shows a replacement glyph, and both runs act on that very file, never on the
// file whose name really holds U+FFFD.
#include "tests/support/folder_names.h"
#include "tests/ui/ui_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fennotra::testing {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

TEST_F(WindowTest, aLatin1NameIsCopiedAndDeletedAsListedAndItsTwinLeftAlone) {
    const auto listed = tree.write("src/caf\xE9.jpg", "listed");
    const auto twin = tree.write("src/caf" + kReplacement + ".jpg", "twin");
    const auto out = tree.mkdir("out");
    const std::string src = tree.path("src").string();
    const auto list = tree.write("list.txt", listed.string() + "\r\n");
    const std::string shown = src + "/caf" + kReplacement + ".jpg";

    dialogs.openAnswers.push_back(qpath(list));
    open.click("BitBtn1");
    EXPECT_EQ(open.shownEntries(), std::vector<std::string>{shown});

    dialogs.folderAnswers.push_back(qpath(out));
    dialogs.confirmAnswers = {true};
    open.click("BitBtn2");
    EXPECT_EQ(open.shownEntries(), std::vector<std::string>{"OK - file: " + shown + " copied to " +
                                                            out.string() + "/caf" + kReplacement +
                                                            ".jpg"});
    EXPECT_EQ(namesIn(out), std::set<std::string>{"caf\xE9.jpg"});
    EXPECT_EQ(readBytes(out / "caf\xE9.jpg"), "listed");

    dialogs.openAnswers.push_back(qpath(list));
    open.click("BitBtn1");
    dialogs.confirmAnswers = {true, true};
    open.click("BitBtn3");
    EXPECT_EQ(open.shownEntries(), std::vector<std::string>{"OK - file: " + shown + " deleted"});
    EXPECT_EQ(namesIn(tree.path("src")), std::set<std::string>{twin.filename().string()});
    EXPECT_TRUE(open.failures.empty());
}

} // namespace
} // namespace fennotra::testing
