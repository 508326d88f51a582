// Lower case by the system's tables, the same on Windows and POSIX for the
// letters a program's name holds.
#include "text/lower_case.h"
#include "text/utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace fennotra::testing {
namespace {

TEST(LowerCase, lowersEachCharacterFromWhereItIsToldOn) {
    const struct {
        std::u16string text;
        std::size_t from;
        std::u16string lowered;
    } cases[] = {
        {u"ÅNGSTRÖM", 0, u"ångström"},
        {u"FENNOTRA", 1, u"Fennotra"},
        {u"ΣΩ ЖЯ", 0, u"σω жя"},
#ifdef _WIN32
        {u"A\U00010400B", 0, u"a\U00010428b"}, // a pair too, by Wine's tables
#else
        {u"A\U00010400B", 0, u"a\U00010400b"}, // a pair is kept by the C.UTF-8 route
#endif
        {u"AB", 2, u"AB"},
        {u"", 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::toUtf8(c.text));
        std::u16string text = c.text;
        text::toLowerCase(text, c.from);
        EXPECT_EQ(text::toUtf8(text), text::toUtf8(c.lowered));
    }
}

} // namespace
} // namespace fennotra::testing
