// The saved report: its bytes, and that it loads back to the same lines.
#include "fs/fs.h"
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
    // A byte of a name that was not UTF-8, and a stray surrogate, become U+FFFD.
    EXPECT_EQ(encodeReport({u"caf\xDCE9.jpg", std::u16string(1, u'\xD800')}),
              "\xEF\xBB\xBF"
              "caf\xEF\xBF\xBD.jpg\r\n\xEF\xBF\xBD\r\n");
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
