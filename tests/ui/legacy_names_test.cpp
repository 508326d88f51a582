// A list without a mark that names a file in a legacy 8-bit encoding: the row
// shows a replacement glyph, and both runs act on that very file, never on the
// file whose name really holds U+FFFD.
#include "tests/support/folder_names.h"
#include "tests/ui/ui_support.h"
#include "text/utf8.h"

#include <QTest>
#include <QUrl>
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

// The path the start-up hands the window for `Fennotra <bytes>`, and what a
// file manager drops for the same file: its bytes percent-encoded in a URL.
QString keptBytes(const std::filesystem::path& path) {
    std::u16string kept;
    text::appendUtf8(path.string(), kept, text::Utf8Mode::KeepBytes);
    return QString::fromStdU16String(kept);
}

QUrl droppedUrl(const std::filesystem::path& path) {
    return QUrl::fromEncoded("file://" +
                             QByteArray::fromStdString(path.string()).toPercentEncoding("/"));
}

// A list file whose own name is Latin-1, as old disks and shares hold them,
// opens named at start and dropped; a message shows the name as the rows do.
TEST_F(WindowTest, aListWhoseOwnNameIsLatin1Opens) {
    const auto list = tree.write("v\xE9r.txt", "a.jpg\r\nb.jpg\r\n");
    const auto twin = tree.write("v" + kReplacement + "r.txt", "twin.jpg\r\n");
    const std::vector<std::string> rows{"a.jpg", "b.jpg"};

    window.loadListFileAt(keptBytes(list));
    EXPECT_EQ(open.shownEntries(), rows);
    EXPECT_EQ(open.caption(), QString("2 bilder i vald fil:"));

    window.loadListFileAt(keptBytes(twin));
    EXPECT_EQ(open.shownEntries(), std::vector<std::string>{"twin.jpg"});
    ASSERT_TRUE(open.drop({droppedUrl(list)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.shownEntries() == rows; }, 30000));

    const auto missing = tree.path("saknas\xE9.txt");
    ASSERT_TRUE(open.drop({droppedUrl(missing)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open.failures.empty(); }, 30000));
    EXPECT_EQ(open.failures.size(), 1u);
    EXPECT_EQ(open.failures.back(), "Cannot open file \"" + tree.path("saknas").string() +
                                        kReplacement + ".txt\". No such file or directory.");
}

} // namespace
} // namespace fennotra::testing
