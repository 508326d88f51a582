// List files without a byte-order mark are read in the system's ANSI code page.
#include "listfile/ansi.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace fennotra::listfile {
namespace {

TEST(WindowsAnsi, westernCodePageDecodesEveryByteAsTheSystemDoes) {
    if (::GetACP() != 1252)
        GTEST_SKIP() << "the expectations are for code page 1252; this system uses " << ::GetACP();
    const struct {
        std::string_view bytes;
        std::u16string_view expected;
    } cases[] = {
        {"a.jpg", u"a.jpg"},
        {"\xE5\xE4\xF6.jpg", u"\u00E5\u00E4\u00F6.jpg"},
        {"\x80 \x9F", u"\u20AC \u0178"},
        // UTF-8 without a mark: each non-ASCII letter turns into two.
        {"\xC3\xB6.jpg", u"\u00C3\u00B6.jpg"},
        {"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::u16string out = u"kept|";
        appendAnsi(c.bytes, out);
        EXPECT_EQ(out, u"kept|" + std::u16string(c.expected)) << text::toUtf8(out);
    }
}

} // namespace
} // namespace fennotra::listfile
