// The codec cases the list file table does not already show: lenient
// replacement and encoding back to UTF-8.
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace fennotra::text {
namespace {

struct LenientCase {
    const char* name;
    std::string_view bytes;
    std::u16string_view expected;
};

// One U+FFFD per maximal broken part: the longest start of a valid sequence,
// or else a single byte.
constexpr LenientCase kLenientCases[] = {
    {"valid mix", "a\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00F6\u20AC\U0001F600"},
    {"lone continuation", "a\x80z", u"a\uFFFDz"},
    {"two continuations", "\x80\xBF", u"\uFFFD\uFFFD"},
    {"cut two-byte", "\xC3z", u"\uFFFDz"},
    {"cut three-byte", "\xE2\x82z", u"\uFFFDz"},
    {"cut four-byte", "\xF0\x9F\x98z", u"\uFFFDz"},
    {"cut at the end", "z\xF0\x9F\x98", u"z\uFFFD"},
    {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"overlong four-byte", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"lead F5 and FF", "\xF5\xFF", u"\uFFFD\uFFFD"},
    {"broken after a long ASCII run",
     "0123456789abcdef\xE2\x82"
     "0123456789",
     u"0123456789abcdef\uFFFD0123456789"},
};

TEST(Utf8, lenientDecodingReplacesEachBrokenPartOnce) {
    for (const auto& c : kLenientCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromUtf8(c.bytes), c.expected);
    }
}

TEST(Utf8, strictDecodingAcceptsOnlyWellFormedText) {
    for (const auto& c : kLenientCases) {
        SCOPED_TRACE(c.name);
        const bool wellFormed = c.expected.find(u'\uFFFD') == std::u16string_view::npos;
        std::u16string out;
        EXPECT_EQ(appendUtf8(c.bytes, out, Utf8Mode::Strict), wellFormed);
        EXPECT_EQ(isValidUtf8(c.bytes), wellFormed);
    }
}

// Each byte of a broken part stands alone as U+DC00 + byte, so the bytes come
// back exactly; valid sequences decode as in the other modes.
TEST(Utf8, keepingBytesIsLossless) {
    const struct {
        std::string_view bytes;
        std::u16string_view expected;
    } cases[] = {
        {"caf\xE9.jpg", u"caf\xDCE9.jpg"},
        {"\xC3\xB6\xC3", u"\u00F6\xDCC3"},
        {"\xE2\x82z", u"\xDCE2\xDC82z"},
        {"\xED\xB3\xA9", u"\xDCED\xDCB3\xDCA9"}, // an encoded U+DCE9 is not UTF-8 either
        {"\xF0\x9F\x98\x80\xFF", u"\U0001F600\xDCFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::u16string out;
        EXPECT_TRUE(appendUtf8(c.bytes, out, Utf8Mode::KeepBytes));
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(toUtf8KeepingBytes(out), c.bytes);
        EXPECT_EQ(toBytesExactly(out), c.bytes);
    }
    for (const auto& c : kLenientCases) {
        SCOPED_TRACE(c.name);
        std::u16string out;
        appendUtf8(c.bytes, out, Utf8Mode::KeepBytes);
        EXPECT_EQ(toUtf8KeepingBytes(out), c.bytes);
    }
}

// Only U+DC80..U+DCFF stand for bytes; any other unpaired surrogate turns
// into U+FFFD for messages and makes no exact byte form.
TEST(Utf8, unpairedSurrogatesThatStandForNoByte) {
    const struct {
        std::u16string_view text;
        const char* keepingBytes;
        bool exact;
    } cases[] = {
        {u"a\xDC80\xDCFFz", "a\x80\xFFz", true},
        {u"\xDC7F", "\xEF\xBF\xBD", false},
        {u"\xDD00", "\xEF\xBF\xBD", false},
        {u"\xD800", "\xEF\xBF\xBD", false},
        {u"\xD800\xDCE9", "\xF0\x90\x83\xA9", true}, // a pair, not a byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        EXPECT_EQ(toUtf8KeepingBytes(c.text), c.keepingBytes);
        EXPECT_EQ(toBytesExactly(c.text).has_value(), c.exact);
    }
    EXPECT_EQ(toUtf8(u"a\xDCE9"), "a\xEF\xBF\xBD");
}

TEST(Utf8, unpairedSurrogatesShowAsReplacement) {
    std::u16string text = u"\xDCE9" u"a\U0001F600\xD800\xD83D";
    replaceUnpairedSurrogates(text);
    EXPECT_EQ(text, u"\uFFFDa\U0001F600\uFFFD\uFFFD");
}

TEST(Utf8, appendKeepsWhatIsAlreadyThere) {
    std::u16string out = u"x";
    EXPECT_TRUE(appendUtf8("\xC3\xB6", out, Utf8Mode::Strict));
    EXPECT_FALSE(appendUtf8("\xC3", out, Utf8Mode::Strict));
    EXPECT_TRUE(appendUtf8("y", out, Utf8Mode::Lenient));
    EXPECT_EQ(out, u"x\u00F6y");
}

TEST(Utf8, encodingRoundTripsPairsAndReplacesUnpairedSurrogates) {
    const std::u16string text = u"a\u00F6\u20AC\U0001F600z";
    EXPECT_EQ(toUtf8(text), "a\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);

    const char16_t unpaired[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D};
    EXPECT_EQ(toUtf8(std::u16string_view(unpaired, 5)), "a\xEF\xBF\xBD"
                                                        "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace fennotra::text
