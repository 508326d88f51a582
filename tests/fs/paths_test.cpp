// Path rules and error texts.
#include "fs/fs.h"
#include "fs/fs_internal.h"
#include "tests/support/error_codes.h"
#include "tests/support/temp_tree.h"
#include "text/utf8.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace fennotra::fs {
namespace {

using testing::u16;

// One input with the result it must give, for functions that take no style. The input is not
// always a path, since the error text cases use it as well.
struct PathCase {
    std::u16string input;
    std::u16string expected;
};

// The quotes make an empty input or a trailing blank visible in a failure message.
std::string traceOf(const std::u16string& text) {
    return "input: \"" + text::toUtf8(text) + "\"";
}

// The style is passed as an argument, not taken from the build, so the Windows rows also run on
// POSIX and the POSIX rows on Windows.
constexpr PathStyle kPosix = PathStyle::Posix;
constexpr PathStyle kWindows = PathStyle::Windows;

struct StyledCase {
    PathStyle style;
    std::u16string input;
    std::u16string expected;
};

// The inner call gets a plain string and so picks the overload above. The style comes first
// because the same input can stand under both styles with different results.
std::string traceOf(const StyledCase& c) {
    return (c.style == kWindows ? "Windows " : "POSIX ") + traceOf(c.input);
}

// POSIX: only '/' separates; a backslash or a colon is part of a name.
// Windows: '\\', '/' and the colon of a drive or a stream.
TEST(FileNamePart, takesWhatFollowsTheLastSeparatorOfItsPlatform) {
    // The colon shows the difference best. "C:a.jpg" stays whole on POSIX but gives "a.jpg" on
    // Windows, and a stream as in "a.jpg:s" leaves only "s" there. A path that ends in a separator
    // has an empty name, and trailing blanks belong to the name.
    const StyledCase cases[] = {
        {kPosix, u"/Bilder/a.jpg", u"a.jpg"},
        {kPosix, u"a.jpg", u"a.jpg"},
        {kPosix, u"Bilder/a.jpg", u"a.jpg"},
        {kPosix, u"/Bilder/", u""},
        {kPosix, u"/", u""},
        {kPosix, u"", u""},
        {kPosix, u"/Bilder/a.jpg:s", u"a.jpg:s"},
        {kPosix, u"C:a.jpg", u"C:a.jpg"},
        {kPosix, u"C:\\Bilder\\a.jpg", u"C:\\Bilder\\a.jpg"},
        {kPosix, u"/x/C:\\Bilder\\a.jpg", u"C:\\Bilder\\a.jpg"},
        {kPosix, u"/Bilder/a.jpg  ", u"a.jpg  "},
        {kPosix, u"/Bilder/\u00e5\U0001F600.jpg", u"\u00e5\U0001F600.jpg"},
        {kWindows, u"C:\\Bilder\\a.jpg", u"a.jpg"},
        {kWindows, u"C:a.jpg", u"a.jpg"},
        {kWindows, u"a.jpg", u"a.jpg"},
        {kWindows, u"", u""},
        {kWindows, u"C:\\Bilder\\", u""},
        {kWindows, u"\\\\server\\share\\b.jpg", u"b.jpg"},
        {kWindows, u"C:\\Bilder\\a.jpg:s", u"s"},
        {kWindows, u"C:\\Bilder\\a.jpg  ", u"a.jpg  "},
        // A forward slash separates as well, so no folder name reaches the copy's name.
        {kWindows, u"C:/Bilder/a.jpg", u"a.jpg"},
        {kWindows, u"Bilder/a.jpg", u"a.jpg"},
        {kWindows, u"C:\\Bilder/sub\\c.jpg", u"c.jpg"},
        {kWindows, u"C:\\Bilder\\sub/", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(traceOf(c));
        EXPECT_EQ(fileNamePart(c.input, c.style), c.expected);
    }
}

// Only the last unit decides. "/Ut//" is left as it is, not tidied to one slash, and a blank at
// the end counts as part of the name, so the separator goes after it. On Windows only a backslash
// counts as already present: "C:\x/" still gains one, although '/' separates in the other
// functions. Empty input becomes a lone separator.
TEST(WithTrailingSeparator, addsOnePreferredSeparatorUnlessThereIsOne) {
    const StyledCase cases[] = {
        {kPosix, u"/Ut", u"/Ut/"},
        {kPosix, u"/Ut/", u"/Ut/"},
        {kPosix, u"/", u"/"},
        {kPosix, u"", u"/"},
        {kPosix, u"Ut", u"Ut/"},
        {kPosix, u"/Ut//", u"/Ut//"},
        {kPosix, u"/Ut\\", u"/Ut\\/"},
        {kPosix, u"/Ut ", u"/Ut /"},
        {kWindows, u"D:\\Ut", u"D:\\Ut\\"},
        {kWindows, u"D:\\Ut\\", u"D:\\Ut\\"},
        {kWindows, u"C:\\", u"C:\\"},
        {kWindows, u"D:", u"D:\\"},
        {kWindows, u"", u"\\"},
        {kWindows, u"C:\\x/", u"C:\\x/\\"},
        {kWindows, u"D:\\Ut ", u"D:\\Ut \\"},
        {kWindows, u"\\\\server\\share", u"\\\\server\\share\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(traceOf(c));
        EXPECT_EQ(withTrailingSeparator(c.input, c.style), c.expected);
    }
}

// The folder part keeps its last separator, so that folder + name is a path
// beside the file, and is empty for a bare name.
TEST(FolderPart, endsAtTheLastSeparator) {
    const StyledCase cases[] = {
        {kPosix, u"/Bilder/a.jpg", u"/Bilder/"},
        {kPosix, u"a.jpg", u""},
        {kPosix, u"/a.jpg", u"/"},
        {kPosix, u"Bilder//a.jpg", u"Bilder//"},
        {kPosix, u"C:\\a.jpg", u""},
        {kPosix, u"/Bilder/", u"/Bilder/"},
        {kWindows, u"C:\\Bilder\\a.jpg", u"C:\\Bilder\\"},
        {kWindows, u"C:a.jpg", u"C:"},
        {kWindows, u"a.jpg", u""},
        {kWindows, u"Bilder/a.jpg", u"Bilder/"},
        {kWindows, u"\\a.jpg", u"\\"},
        {kWindows, u"C:\\", u"C:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(traceOf(c));
        EXPECT_EQ(folderPart(std::u16string_view(c.input), c.style), c.expected);
        // Both functions must cut at the same place, so that joining the parts gives the input
        // back unit for unit: "C:" and "a.jpg" for "C:a.jpg", or an empty folder and the whole
        // input for a bare name.
        EXPECT_EQ(folderPart(c.input, c.style) + fileNamePart(c.input, c.style), c.input);
        const std::string bytes = text::toUtf8(c.input);
        // The byte form must cut where the UTF-16 form does. The separators are ASCII, so in UTF-8
        // each stays one byte and cannot occur inside a longer character.
        EXPECT_EQ(folderPart(std::string_view(bytes), c.style), text::toUtf8(c.expected));
    }
}

// The folder a dialog opens in, and the name a window's title comes from: only
// folder separators count, so a drive-relative name or a stream stays whole.
TEST(ContainingFolder, endsBeforeTheLastFolderSeparatorAndKeepsARoot) {
    // Unlike folderPart, the folder loses its last separator, and only that one:
    // "Bilder//lista.txt" gives "Bilder/". Where nothing would be left, the separator stays, so
    // "/lista.txt" gives "/". A Windows drive does not count as nothing, and "C:\lista.txt" gives
    // "C:". Without a folder separator, as in "C:lista.txt", the folder is empty and the name is
    // the whole path.
    const struct {
        PathStyle style;
        std::u16string path;
        std::u16string folder;
        std::u16string name;
    } cases[] = {
        {kPosix, u"/Bilder/lista.txt", u"/Bilder", u"lista.txt"},
        {kPosix, u"/lista.txt", u"/", u"lista.txt"},
        {kPosix, u"//lista.txt", u"/", u"lista.txt"},
        {kPosix, u"lista.txt", u"", u"lista.txt"},
        {kPosix, u"Bilder//lista.txt", u"Bilder/", u"lista.txt"},
        {kPosix, u"/Bilder\\lista.txt", u"/", u"Bilder\\lista.txt"},
        {kPosix, u"/Bilder/", u"/Bilder", u""},
        {kWindows, u"C:\\Bilder\\lista.txt", u"C:\\Bilder", u"lista.txt"},
        {kWindows, u"C:\\lista.txt", u"C:", u"lista.txt"},
        {kWindows, u"C:/Bilder/lista.txt", u"C:/Bilder", u"lista.txt"},
        {kWindows, u"\\lista.txt", u"\\", u"lista.txt"},
        {kWindows, u"\\\\server\\share\\lista.txt", u"\\\\server\\share", u"lista.txt"},
        {kWindows, u"C:lista.txt", u"", u"C:lista.txt"},
        {kWindows, u"C:\\Bilder\\lista.txt:s", u"C:\\Bilder", u"lista.txt:s"},
    };
    for (const auto& c : cases) {
        // Built only to reuse the trace text, which does not read the expected value.
        SCOPED_TRACE(traceOf(StyledCase{c.style, c.path, {}}));
        EXPECT_EQ(containingFolder(c.path, c.style), c.folder);
        EXPECT_EQ(afterLastFolder(c.path, c.style), c.name);
    }
}

#ifndef _WIN32
TEST(FullPath, resolvesDotsLexicallyAgainstTheCurrentFolder) {
    // Relative input is resolved against the process's current folder, so the expected results are
    // built from it at run time.
    const std::u16string cwd = u16(std::filesystem::current_path());
    const std::u16string parent = u16(std::filesystem::current_path().parent_path());
    // In "a/./b/../c" the dot drops out and ".." takes "b" with it, which leaves "a/c". Above the
    // root ".." has no effect. Doubled slashes collapse, but a trailing one is kept, while
    // "/a/b/." ends without one. "..." is an ordinary name, and so is "a\..\b", as a backslash
    // does not separate here.
    const PathCase cases[] = {
        {u"", cwd},
        {u".", cwd},
        {u"..", parent},
        {u"a/./b/../c", cwd + u"/a/c"},
        {u"a/", cwd + u"/a/"},
        {u"/a//b/", u"/a/b/"},
        {u"/a/../..", u"/"},
        {u"/../x", u"/x"},
        {u"/a/b/.", u"/a/b"},
        {u"/a/...", u"/a/..."},
        {u"/a\\..\\b", u"/a\\..\\b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(traceOf(c.input));
        EXPECT_EQ(fullPath(c.input), c.expected);
    }
}

TEST(FullPath, leavesLinksUnresolved) {
    testing::TempTree tree;
    tree.mkdir("real/inner");
    std::filesystem::create_directory_symlink(tree.path("real/inner"), tree.path("link"));
    // Taken as text, "link/.." cancels out and leaves "x" in the tree's root. Following the link
    // first would lead to "real/inner" and then to "real/x". Nothing named "x" exists, so the
    // function must also work for a path with no file behind it.
    EXPECT_EQ(fullPath(u16(tree.path("link/../x"))), u16(tree.path("x")));
}

TEST(SystemErrorText, isTheSystemWordingWithoutTrailingStop) {
    EXPECT_EQ(systemErrorText(EEXIST), u"File exists");
    EXPECT_EQ(systemErrorText(EACCES), u"Permission denied");
    EXPECT_EQ(systemErrorText(ENOENT), u"No such file or directory");
}

// A C library may answer an unknown code with a made-up phrase such as "Unknown error 99999",
// which must not come through as a text. The second code has the bit pattern of -1 in a 32-bit
// int.
TEST(SystemErrorText, isEmptyForCodesTheSystemHasNoTextFor) {
    EXPECT_EQ(systemErrorText(99999), u"");
    EXPECT_EQ(systemErrorText(0xFFFFFFFFu), u"");
}
#endif

// "." + at most 32 units of the name, cut before a character's later units,
// + ".fennotra-" + 8 of a-z and 0-9, drawn anew each time.
template <typename Char>
void expectTemporaryName(std::basic_string_view<Char> name, std::basic_string_view<Char> prefix) {
    const std::basic_string<Char> made = hiddenTemporaryName(name);
    // One unit for the dot, ten for ".fennotra-" and eight drawn ones, so "a.jpg" gives 5 + 19 =
    // 24 units. This has to stop the helper on failure, because the slices below rely on the
    // length.
    ASSERT_EQ(made.size(), prefix.size() + 1 + 10 + 8);
    EXPECT_EQ(made.substr(0, 1), std::basic_string<Char>(1, Char('.')));
    EXPECT_EQ(made.substr(1, prefix.size()), prefix);
    // What follows the prefix should be ASCII, so it is narrowed to char and both character types
    // share the checks below.
    const std::string rest(made.begin() + 1 + static_cast<std::ptrdiff_t>(prefix.size()),
                           made.end());
    EXPECT_EQ(rest.substr(0, 10), ".fennotra-");
    for (const char c : rest.substr(10))
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << rest;
    // Eight places of 36 characters give about 2.8 million million endings, so two equal names in
    // a row point to a fixed ending, not to chance.
    EXPECT_NE(hiddenTemporaryName(name), made);
}

TEST(TemporaryNames, areHiddenMarkedAndNeverCutACharacter) {
    const std::u16string x30(30, u'x');
    // The limit of 32 counts UTF-16 units. In the third row the pair takes units 32 and 33, so the
    // cut moves back to 31. In the fourth it takes units 31 and 32, fits exactly, and only the "y"
    // is dropped.
    const std::u16string units[][2] = {
        {u"a.jpg", u"a.jpg"},
        {std::u16string(40, u'x'), std::u16string(32, u'x')},
        {x30 + u"y\U0001F600", x30 + u"y"},          // a pair across the cut
        {x30 + u"\U0001F600y", x30 + u"\U0001F600"}, // a pair before it
    };
    for (const auto& [name, prefix] : units) {
        SCOPED_TRACE(traceOf(name));
        // The character type is spelled out because it cannot be deduced through the conversion
        // from a string to a view.
        expectTemporaryName<char16_t>(name, prefix);
    }
    const std::string b30(30, 'x');
    // Here the limit counts bytes. The two bytes of U+00E5 at places 32 and 33 move the cut back
    // to 31, and a four-byte character from place 31 moves it back to 30. Two bytes at places 31
    // and 32 just fit.
    const std::string bytes[][2] = {
        {"a.jpg", "a.jpg"},
        {std::string(40, 'x'), std::string(32, 'x')},
        {b30 + "y\xC3\xA5", b30 + "y"},        // U+00E5 across the cut
        {b30 + "\xF0\x9F\x98\x80", b30},       // four bytes across it
        {b30 + "\xC3\xA5z", b30 + "\xC3\xA5"}, // two bytes before it
    };
    for (const auto& [name, prefix] : bytes) {
        SCOPED_TRACE(name);
        expectTemporaryName<char>(name, prefix);
    }
}

TEST(TrimErrorText, dropsTrailingStopsAndControlCharactersOnly) {
    // Stops, blanks and control characters go in any mix until another character ends the run, so
    // "Access is denied. \t.\n.." loses its whole tail. Stops and line breaks further in stay, as
    // do leading blanks. Of the characters beyond ASCII, the no-break space and the ellipsis are
    // kept.
    const PathCase cases[] = {
        {u"File exists.\r\n", u"File exists"},
        {u"Access is denied. \t.\n..", u"Access is denied"},
        {u"No stop", u"No stop"},
        {u"...", u""},
        {u"", u""},
        {u" \r\n", u""},
        {u"  leading stays", u"  leading stays"},
        {u"a. b.\r\nc.", u"a. b.\r\nc"},
        {u"%1 stays%1", u"%1 stays%1"},
        {u"ends in bang!", u"ends in bang!"},
        {u"control\x01\x1f", u"control"},
        {u"keeps \u00a0", u"keeps \u00a0"},
        {u"Fil finns \u2026", u"Fil finns \u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(traceOf(c.input));
        EXPECT_EQ(trimErrorText(c.input), c.expected);
    }
}

TEST(SystemErrorText, neverEndsInAStopOrWhiteSpace) {
    // This test is also built on Windows, where wording and codes differ, so it checks only how
    // the text ends.
    for (ErrorCode code : {testing::kFileExistsError, testing::kAccessDeniedError}) {
        SCOPED_TRACE(code);
        const std::u16string text = systemErrorText(code);
        // Must come before the calls to back(), which are undefined on an empty string.
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), u'.');
        // One comparison rules out the blank and the control characters below it.
        EXPECT_GT(text.back(), u' ');
    }
}

} // namespace
} // namespace fennotra::fs
