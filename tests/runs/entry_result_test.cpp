// Each kind of result as its line, byte for byte, and what a line read back
// from a saved report tells.
#include "runs/entry_result.h"
#include "tests/support/error_codes.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace fennotra::runs {
namespace {

// Each row serves three checks: the line written for a result, its failed() flag, and what the
// same line tells when read back, so the writer and the reader of lines cannot drift apart
// unnoticed.
TEST(ResultLine, eachKindHasItsLine) {
    // Asked of the system at run time because its wording differs between platforms; the rows thus
    // pin where the reason stands in the line, not its words.
    const std::u16string denied = fs::systemErrorText(testing::kAccessDeniedError);
    const struct {
        EntryResult result;
        std::u16string line;
        bool failed;
    } cases[] = {
        {EntryResult::copied(u"/a/b.jpg", u"/ut/b.jpg"), u"OK - file: /a/b.jpg copied to /ut/b.jpg",
         false},
        {EntryResult::deleted(u"/a/b.jpg"), u"OK - file: /a/b.jpg deleted", false},
        {EntryResult::notFound(u""), u"ERROR - file not found: ", true},
        {EntryResult::notCopied(u"/a/b.jpg", u"/ut/b.jpg", testing::kAccessDeniedError),
         u"ERROR - can not copy file: /a/b.jpg to /ut/b.jpg: " + denied, true},
        // A copy's reason may be one of the program's own codes.
        {EntryResult::notCopied(u"/a/b.jpg", u"/ut/b.jpg", fs::sourceChangedError()),
         u"ERROR - can not copy file: /a/b.jpg to /ut/b.jpg: The file changed while it was copied",
         true},
        {EntryResult::notDeleted(u"/a/b.jpg", testing::kAccessDeniedError),
         u"ERROR - can not delete file: /a/b.jpg: " + denied, true},
        {EntryResult::copyDiffers(u"/a/b.jpg", u"/ut/b.jpg"),
         u"ERROR - can not copy file: /a/b.jpg to /ut/b.jpg: The copy read back differs from the "
         u"original",
         true},
        {EntryResult::copyUnreadable(u"/a/b.jpg", u"/ut/b.jpg", testing::kAccessDeniedError),
         u"ERROR - can not copy file: /a/b.jpg to /ut/b.jpg: " + denied, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::toUtf8(c.line));
        EXPECT_EQ(resultLine(c.result), c.line);
        EXPECT_EQ(c.result.failed(), c.failed);
        // Reads the expected text rather than the output of resultLine, so this check holds or
        // fails on its own.
        EXPECT_EQ(whatLineTells(c.line), c.failed ? LineTells::Failure : LineTells::Success);
    }
    // A second argument takes the place of the reason worked out from the error code, here 0, and
    // follows the last colon.
    EXPECT_EQ(resultLine(EntryResult::notDeleted(u"SOURCE", 0), u"REASON"),
              u"ERROR - can not delete file: SOURCE: REASON");
    // Its reason is always the program's own, so a form shows it as it is.
    EXPECT_EQ(resultLine(EntryResult::copyDiffers(u"SOURCE", u"FOLDER/NAME"), u"REASON"),
              resultLine(EntryResult::copyDiffers(u"SOURCE", u"FOLDER/NAME")));
}

// Only the opening mark decides, since file names are free text and may hold a mark themselves.
TEST(ResultLine, aLineReadBackTellsOnlyByItsStart) {
    EXPECT_EQ(whatLineTells(u"ERROR - file not found: a.jpg"), LineTells::Failure);
    EXPECT_EQ(whatLineTells(u"OK - file: ERROR - a.jpg copied to b"), LineTells::Success);
    EXPECT_EQ(whatLineTells(u"OK - file: a.jpg deleted"), LineTells::Success);
    // The mark without the space and text that follow it in a written line is not enough.
    EXPECT_EQ(whatLineTells(u"ERROR -"), LineTells::Nothing);
    EXPECT_EQ(whatLineTells(u"error - a.jpg"), LineTells::Nothing);
    // A path still waiting in the list must not pass for a result.
    EXPECT_EQ(whatLineTells(u"/bilder/ERROR - a.jpg"), LineTells::Nothing);
}

} // namespace
} // namespace fennotra::runs
