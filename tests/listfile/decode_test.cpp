// Byte-level fixtures: what a list file's bytes load as.
#include "listfile/for_tests.h"
#include "listfile/listfile.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string_view>

namespace fennotra::listfile {
namespace {

using namespace std::string_view_literals;
using Entries = std::vector<std::u16string>;

// It holds no zero byte, so building the view from the plain literal gives all three bytes.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// Compared whole with LoadError::what(), and outside any platform switch, so every system has to
// give this exact wording.
constexpr char kMappingMessage[] =
    "No mapping for the Unicode character exists in the target multi-byte code page";

// Builds a UTF-16 file image, mark first. Bytes are placed by shifting, so the result doesn't
// depend on the host's byte order: U+00F6 becomes 00 F6 in big-endian and F6 00 in little-endian.
std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}
// Taking a view lets a case pass a `sv` literal with a NUL inside; a plain literal would be cut at
// its first NUL.
std::string le(std::u16string_view text) {
    return utf16(text, false);
}
std::string be(std::u16string_view text) {
    return utf16(text, true);
}
std::string utf8(std::string_view text) {
    return std::string(kUtf8Mark) + std::string(text);
}

// One row of the tables below. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores and must be unique within its table.
struct Case {
    std::string name;
    std::string bytes;
    Entries entries;
    // When true, entries is not looked at and the test expects a LoadError instead.
    bool failsToMap = false;
};

Case loads(std::string name, std::string bytes, Entries entries) {
    return {std::move(name), std::move(bytes), std::move(entries)};
}
Case fails(std::string name, std::string bytes) {
    return {std::move(name), std::move(bytes), {}, true};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it, a failing case would be printed as a dump of the object's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The x between the two halves keeps them from forming a pair. The array has no terminating NUL,
// so its length of 3 must be given wherever it is used.
const char16_t kUnpaired[] = {0xD800, u'x', 0xDC00};

// A break ends a line and a final one opens no further entry: "a\n\n" gives "a" and "", not a
// third entry. CR LF counts as one break, CR or LF alone as one each. Literals are split after
// "\xFE" where a hex digit follows, since the escape would otherwise swallow it: FF FE 61 62 is
// the single unit U+6261.
std::vector<Case> markAndSplittingCases() {
    return {
        loads("EmptyFile", "", {}),
        loads("Utf8MarkAlone", utf8(""), {}),
        loads("Utf16LittleEndianMarkAlone", "\xFF\xFE", {}),
        loads("Utf16BigEndianMarkAlone", "\xFE\xFF", {}),
        loads("OneByte", "a", {u"a"}),
        loads("TwoBytes", "ab", {u"ab"}),
        // Read as UTF-32 this would be "A"; as UTF-16 it starts with a NUL.
        loads("FfFe0000IsUtf16", std::string("\xFF\xFE\0\0A\0\0\0"sv), {}),
        loads("MarkDecidesOverContent",
              "\xFF\xFE"
              "ab",
              {u"\u6261"}),
        loads("CrLf", utf8("a.jpg\r\nb.jpg\r\n"), {u"a.jpg", u"b.jpg"}),
        loads("CrLfWithoutFinalBreak", utf8("a.jpg\r\nb.jpg"), {u"a.jpg", u"b.jpg"}),
        loads("LfLf", "a.jpg\n\nb.jpg", {u"a.jpg", u"", u"b.jpg"}),
        loads("LoneCr", "a\rb\r", {u"a", u"b"}),
        loads("LfCrIsTwoBreaks", "a\n\rb", {u"a", u"", u"b"}),
        loads("CrCrLfIsTwoBreaks", "a\r\r\nb", {u"a", u"", u"b"}),
        loads("TwoTrailingLf", "a\n\n", {u"a", u""}),
        loads("TwoTrailingCrLf", "a\r\n\r\n", {u"a", u""}),
        loads("BreakAlone", "\n", {u""}),
        loads("SpacesAndTabsKept", " a.jpg \t\n\tb ", {u" a.jpg \t", u"\tb "}),
        // Lines longer than a word, breaks at every offset within one, a tab
        // (a control byte that is not a break) and non-ASCII late in a line.
        loads("LongLines",
              utf8("abcdefghi\nabcdefghijklmnop\r\nab\tcdefghijklmn\xC3\xB6pq\rabcdefghijklmno"),
              {u"abcdefghi", u"abcdefghijklmnop", u"ab\tcdefghijklmn\u00F6pq", u"abcdefghijklmno"}),
        loads("NulEndsAnsiText", std::string("a\0b\nc"sv), {u"a"}),
        loads("NulAtLineStart", std::string("a\n\0b"sv), {u"a"}),
        // A UTF-16 file without a mark: its first zero byte ends the text.
        loads("Utf16WithoutMarkIsAnsi", std::string("a\0b\0"sv), {u"a"}),
    };
}

// With a mark, one bad sequence fails the whole load, even after a NUL that has already ended the
// text. The limits are tested closely: F4 90 80 80 would be U+110000, one past the last code
// point, and C0 AF is a two-byte form of "/". Without a mark on POSIX, a bad byte becomes 0xDC00
// plus its value, so E9 loads as U+DCE9.
std::vector<Case> utf8Cases() {
    return {
        loads("Utf8NonAscii", utf8("\xC3\xB6.jpg\n\xF0\x9F\x98\x80"),
              {u"\u00F6.jpg", u"\U0001F600"}),
        loads("Utf8NulThenValid", utf8("a\0\xC3\xB6"sv), {u"a"}),
        fails("Utf8LoneContinuation", utf8("a\x80"
                                           "b")),
        fails("Utf8BadContinuation", utf8("\xC3"
                                          "A")),
        fails("Utf8OverlongTwoBytes", utf8("\xC0\xAF")),
        fails("Utf8OverlongThreeBytes", utf8("\xE0\x80\xAF")),
        fails("Utf8OverlongFourBytes", utf8("\xF0\x80\x80\xAF")),
        fails("Utf8Surrogate", utf8("\xED\xA0\x80")),
        fails("Utf8AboveMaximum", utf8("\xF4\x90\x80\x80")),
        fails("Utf8ImpossibleLead", utf8("\xF8\x88\x80\x80\x80")),
        fails("Utf8CutOffAtEnd", utf8("a\xE2\x82")),
        fails("Utf8CutOffByBreak", utf8("\xE2\x82\nb")),
        fails("Utf8InvalidOnLaterLine", utf8("a\nb\n\xFF")),
        fails("Utf8InvalidAfterNul", utf8("a\0\xFF"sv)),
#ifdef _WIN32
        // Read in the code page; this expectation is for Western (1252) systems.
        loads("Utf8WithoutMark", "\xC3\xB6.jpg", {u"\u00C3\u00B6.jpg"}),
#else
        // On POSIX the system's 8-bit encoding is UTF-8 itself.
        loads("Utf8WithoutMark", "\xC3\xB6.jpg", {u"\u00F6.jpg"}),
        // ...keeping each byte that is not UTF-8 as U+DC80..U+DCFF: every file
        // loads, and a legacy name still names its own file.
        loads("AnsiOneInvalidByte", "\xFF", {u"\xDCFF"}),
        loads("AnsiCutUtf8Mark", "\xEF\xBB", {u"\xDCEF\xDCBB"}),
        loads("AnsiInvalidBytes", "a\x80\nb\xC3", {u"a\xDC80", u"b\xDCC3"}),
        loads("AnsiLatin1Name", "caf\xE9.jpg\r\n\xC3\xB6", {u"caf\xDCE9.jpg", u"\u00F6"}),
#endif
    };
}

// An odd byte at the end is dropped once a whole unit came before it: FF FE 41 00 42 gives "A". A
// single byte right after the mark is a failure instead. Unpaired surrogates pass through here,
// while the UTF-8 table expects an encoded one to fail.
std::vector<Case> utf16Cases() {
    return {
        loads("Utf16LittleEndianBreaksAndNul", le(u"a\r\nb\nc\rd\n\re\0f"sv),
              {u"a", u"b", u"c", u"d", u"", u"e"}),
        loads("Utf16BigEndianSwapped", be(u"a\u00F6\r\nb"), {u"a\u00F6", u"b"}),
        loads("Utf16BigEndianNul", be(u"a\0b"sv), {u"a"}),
        // Units whose bytes are CR and LF are not breaks.
        loads("Utf16LittleEndianBreakBytesInUnits", le(u"\u0D0A\n\u0A0D"), {u"\u0D0A", u"\u0A0D"}),
        loads("Utf16BigEndianBreakBytesInUnits", be(u"\u0D0A\n\u0A0D"), {u"\u0D0A", u"\u0A0D"}),
        loads("Utf16SurrogatePair", le(u"\U0001F600"), {u"\U0001F600"}),
        loads("Utf16UnpairedSurrogatesKept", be(std::u16string_view(kUnpaired, 3)),
              {Entries::value_type(kUnpaired, 3)}),
        fails("Utf16LittleEndianOneByteAfterMark", "\xFF\xFE"
                                                   "A"),
        fails("Utf16BigEndianOneByteAfterMark", std::string("\xFE\xFF\0"sv)),
        loads("Utf16LittleEndianLoneTrailingByte",
              std::string("\xFF\xFE"
                          "A\0B"sv),
              {u"A"}),
        loads("Utf16BigEndianLoneTrailingByte", std::string("\xFE\xFF\0A\0"sv), {u"A"}),
    };
}

class DecodeList : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeList, givesEntriesOrTheMappingFailure) {
    const Case& c = GetParam();
    if (!c.failsToMap) {
        // An exception here is caught by GoogleTest and fails the case, so a row from loads() also
        // proves that nothing was thrown.
        EXPECT_EQ(allEntries(decodeList(c.bytes)), c.entries);
        return;
    }
    try {
        // Only the throw matters, so the result is dropped. An exception of another type passes
        // the handler below and fails the test as uncaught.
        decodeList(c.bytes);
        ADD_FAILURE() << "loaded although it should not";
    } catch (const LoadError& e) {
        EXPECT_STREQ(e.what(), kMappingMessage);
        EXPECT_EQ(e.reason(), LoadError::Reason::Undecodable);
    }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ValuesIn copies the rows, so the temporary vector may go. Each prefix must differ, as all three
// tables run through the same fixture and test body.
INSTANTIATE_TEST_SUITE_P(MarkAndSplitting, DecodeList, ::testing::ValuesIn(markAndSplittingCases()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Utf8, DecodeList, ::testing::ValuesIn(utf8Cases()), caseName);
INSTANTIATE_TEST_SUITE_P(Utf16, DecodeList, ::testing::ValuesIn(utf16Cases()), caseName);

} // namespace
} // namespace fennotra::listfile
