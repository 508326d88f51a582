/*
 * Checks the texts that tell a user of a failure: a title made from the path of the executable,
 * and a message drawn from an exception. The failures are real ones, thrown and caught by chain
 * and outOfMemoryInside, because failureMessage has to look through exceptions nested in one
 * another. The closing full stop is tested apart from that search, so the messages expected from
 * failureMessage end without one.
 */
#include "text/utf8.h"
#include "ui/shared/failure_text.h"

#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace fennotra::ui {
namespace {

// Compared as UTF-8, so that a failure prints readable text.
std::string utf8(std::u16string_view text) {
    return text::toUtf8(text);
}

// The style comes with the path, so Windows and POSIX rules can both be tested on any platform.
struct TitleCase {
    std::u16string path;
    fs::PathStyle style;
    std::u16string title;
};

// The first character keeps its case and the rest become lower case: fennotra.exe gives fennotra,
// MoveBilder gives Movebilder. A name that starts with a full stop, or a path that ends in a
// separator, gives an empty title.
TEST(FailureTitle, isTheExecutablesNameUpToItsFirstFullStopInTitleCase) {
    // Longer than the 256 code units that are read, so 300 letters come out as 256. In the case of
    // 255 letters and an emoji, the emoji takes units 256 and 257 and is dropped whole, which
    // leaves 255.
    const std::u16string longName(300, u'K');
    const TitleCase cases[] = {
        {u"Fennotra", fs::PathStyle::Posix, u"Fennotra"},
        {u"FENNOTRA.V2.EXE", fs::PathStyle::Windows, u"Fennotra"},
        {u"C:\\Program Files\\Karvelund\\FENNOTRA.EXE", fs::PathStyle::Windows, u"Fennotra"},
        {u"C:/Program Files/Karvelund\\fennotra.exe", fs::PathStyle::Windows, u"fennotra"},
        {u"/usr/local/bin/Fennotra", fs::PathStyle::Posix, u"Fennotra"},
        // A backslash is part of a POSIX file name.
        {u"/opt/bilder\\FENNOTRA", fs::PathStyle::Posix, u"bilder\\fennotra"},
        {u"/opt/MoveBilder", fs::PathStyle::Posix, u"Movebilder"},
        {u"/opt/ÅNGSTRÖM.bin", fs::PathStyle::Posix, u"Ångström"},
        {u"C:\\ÅNGSTRÖM.EXE", fs::PathStyle::Windows, u"Ångström"},
        {u"/opt/.hidden", fs::PathStyle::Posix, u""},
        {u"/opt/", fs::PathStyle::Posix, u""},
        // Only the first 256 code units of the name are read, so a full stop
        // beyond them does not count, and half a character is never kept.
        {u"/opt/" + longName, fs::PathStyle::Posix, u"K" + std::u16string(255, u'k')},
        {u"/opt/" + longName + u".exe", fs::PathStyle::Posix, u"K" + std::u16string(255, u'k')},
        {u"/opt/" + std::u16string(255, u'X') + u"😀", fs::PathStyle::Posix,
         u"X" + std::u16string(254, u'x')},
        {u"/opt/😀ABC", fs::PathStyle::Posix, u"😀abc"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(utf8(c.path));
        EXPECT_EQ(utf8(titleFromExecutablePath(c.path, c.style)), utf8(c.title));
    }
}

// The last character's code is compared with U+002E, so a question mark (U+003F) gains a full stop
// while an exclamation mark (U+0021) does not. An empty message stays empty.
TEST(FailureMessage, gainsAFullStopOnlyAfterACharacterAboveTheFullStop) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Cannot open file", u"Cannot open file."},
        {u"Error 5", u"Error 5."},
        {u"Why?", u"Why?."},
        {u"Ends in slash/", u"Ends in slash/."}, // U+002F, the first above
        {u"Grön är ö", u"Grön är ö."},
        {u"Done.", u"Done."},
        {u"Stop!", u"Stop!"},
        {u"(quoted)", u"(quoted)"},
        {u"Trailing space ", u"Trailing space "},
        {u"Dash -", u"Dash -"}, // U+002D, just below
        {u"", u""},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(utf8(withClosingFullStop(message)), utf8(shown));
}

// Throws the messages as a std::nested_exception chain, innermost first.
std::exception_ptr chain(const std::vector<std::string>& fromInnermost) {
    // Each level throws from inside the handler for the level below, since std::throw_with_nested
    // stores the exception being handled at that moment. Level 0 ends the recursion.
    std::function<void(std::size_t)> raise = [&](std::size_t level) {
        if (level == 0)
            throw std::runtime_error(fromInnermost[0]);
        try {
            raise(level - 1);
        } catch (...) {
            std::throw_with_nested(std::runtime_error(fromInnermost[level]));
        }
    };
    try {
        // The list needs at least one message, as size() - 1 would wrap round on an empty one.
        raise(fromInnermost.size() - 1);
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// Hides a std::bad_alloc under a std::runtime_error, a mix that chain cannot build.
std::exception_ptr outOfMemoryInside(const std::string& outer) {
    try {
        try {
            throw std::bad_alloc();
        } catch (...) {
            std::throw_with_nested(std::runtime_error(outer));
        }
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// Empty messages are passed over on the way out, so an empty innermost one gives way to "middle"
// before "outer". Memory failures get a fixed text even when wrapped, and a thrown int, which has
// no message to read, gets a general one.
TEST(FailureMessage, isTheInnermostNonEmptyMessage) {
    const std::pair<std::exception_ptr, std::u16string> cases[] = {
        {chain({"Cannot open file \"/tmp/x\". No such file or directory"}),
         u"Cannot open file \"/tmp/x\". No such file or directory"},
        {chain({"Grön"}), u"Grön"},
        {chain({"inner", "outer"}), u"inner"},
        {chain({"", "outer"}), u"outer"},
        {chain({"", "middle", "outer"}), u"middle"},
        {chain({"inner", "", "outer"}), u"inner"},
        {std::make_exception_ptr(std::bad_alloc()), u"Out of memory"},
        {std::make_exception_ptr(std::bad_array_new_length()), u"Out of memory"},
        {outOfMemoryInside("while loading"), u"Out of memory"},
        {std::make_exception_ptr(42), u"An unexpected error occurred"},
        {nullptr, u""},
    };
    for (const auto& [failure, message] : cases)
        EXPECT_EQ(utf8(failureMessage(failure)), utf8(message));
}

} // namespace
} // namespace fennotra::ui
