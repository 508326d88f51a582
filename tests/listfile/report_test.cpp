// The saved report: its bytes, and that it loads back to the same lines.
#include "fs/fs.h"
#include "listfile/for_tests.h"
#include "listfile/listfile.h"
#include "listfile/report.h"
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

namespace fennotra::listfile {
namespace {

using testing::TempTree;
using testing::u16;

TEST(Report, isUtf8WithAMarkAndCrLfAfterEveryLine) {
    EXPECT_EQ(encodeReport({}), "\xEF\xBB\xBF");
    EXPECT_EQ(encodeReport({u"a.jpg", u"", u"Älg"}), "\xEF\xBB\xBF"
                                                     "a.jpg\r\n\r\n\xC3\x84lg\r\n");
    // A stray surrogate names no file and becomes U+FFFD.
    EXPECT_EQ(encodeReport({u"a\xD800.jpg", u"\U0001F600"}), "\xEF\xBB\xBF"
                                                             "a\xEF\xBF\xBD.jpg\r\n"
                                                             "\xF0\x9F\x98\x80\r\n");
}

// A name's byte that was not UTF-8 stays that byte, so the saved list names
// the same file; a mark would make the loader refuse it.
TEST(Report, aLineWithBytesThatAreNotUtf8IsSavedAsThoseBytesWithoutAMark) {
    const std::vector<std::u16string> lines{u"OK - file: /bilder/caf\xDCE9.jpg", u"Älg \xD800"};
#ifdef _WIN32
    EXPECT_EQ(encodeReport(lines), "\xEF\xBB\xBF"
                                   "OK - file: /bilder/caf\xEF\xBF\xBD.jpg\r\n"
                                   "\xC3\x84lg \xEF\xBF\xBD\r\n");
#else
    EXPECT_EQ(encodeReport(lines), "OK - file: /bilder/caf\xE9.jpg\r\n"
                                   "\xC3\x84lg \xEF\xBF\xBD\r\n");
    TempTree tree;
    const auto saved = u16(tree.path("rapport.txt"));
    ASSERT_TRUE(fs::replaceFile(saved, encodeReport({lines[0], u"Älg"})).ok);
    EXPECT_EQ(allEntries(loadListFile(saved)), (std::vector<std::u16string>{lines[0], u"Älg"}));
#endif
}

TEST(Report, savedReportLoadsBackToTheSameLines) {
    TempTree tree;
    const std::vector<std::u16string> lines{u"OK - file: /bilder/älg.jpg copied to /ut/älg.jpg", u"", u"  spaced  ",
                        u"ERROR - file not found: /bilder/\u65e5\u672c.jpg \U0001F600", u""};
    const auto saved = u16(tree.path("rapport.txt"));
    ASSERT_TRUE(fs::replaceFile(saved, encodeReport(lines)).ok);
    EXPECT_EQ(allEntries(loadListFile(saved)), lines);
}

} // namespace
} // namespace fennotra::listfile
