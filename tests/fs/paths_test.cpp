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

struct PathCase {
    std::u16string input;
    std::u16string expected;
};

std::string traceOf(const std::u16string& text) {
    return "input: \"" + text::toUtf8(text) + "\"";
}

#ifndef _WIN32
// On this platform only '/' separates; a backslash or colon is part of a name.
TEST(FileNamePart, takesEverythingAfterTheLastSlash) {
    const PathCase cases[] = {
        {u"/Bilder/a.jpg", u"a.jpg"},
        {u"a.jpg", u"a.jpg"},
        {u"Bilder/a.jpg", u"a.jpg"},
        {u"/Bilder/", u""},
        {u"/", u""},
        {u"", u""},
        {u"/Bilder/a.jpg:s", u"a.jpg:s"},
        {u"C:a.jpg", u"C:a.jpg"},
        {u"C:\\Bilder\\a.jpg", u"C:\\Bilder\\a.jpg"},
        {u"/x/C:\\Bilder\\a.jpg", u"C:\\Bilder\\a.jpg"},
        {u"/Bilder/a.jpg  ", u"a.jpg  "},
        {u"/Bilder/\u00e5\U0001F600.jpg", u"\u00e5\U0001F600.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(traceOf(c.input));
        EXPECT_EQ(fileNamePart(c.input), c.expected);
    }
}

TEST(WithTrailingSeparator, addsOneSlashUnlessThereIsOne) {
    const PathCase cases[] = {
        {u"/Ut", u"/Ut/"}, {u"/Ut/", u"/Ut/"},   {u"/", u"/"},          {u"", u"/"},
        {u"Ut", u"Ut/"},   {u"/Ut//", u"/Ut//"}, {u"/Ut\\", u"/Ut\\/"}, {u"/Ut ", u"/Ut /"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(traceOf(c.input));
        EXPECT_EQ(withTrailingSeparator(c.input), c.expected);
    }
}

TEST(FullPath, resolvesDotsLexicallyAgainstTheCurrentFolder) {
    const std::u16string cwd = u16(std::filesystem::current_path());
    const std::u16string parent = u16(std::filesystem::current_path().parent_path());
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
    EXPECT_EQ(fullPath(u16(tree.path("link/../x"))), u16(tree.path("x")));
}

TEST(SystemErrorText, isTheSystemWordingWithoutTrailingStop) {
    EXPECT_EQ(systemErrorText(EEXIST), u"File exists");
    EXPECT_EQ(systemErrorText(EACCES), u"Permission denied");
    EXPECT_EQ(systemErrorText(ENOENT), u"No such file or directory");
}

TEST(SystemErrorText, isEmptyForCodesTheSystemHasNoTextFor) {
    EXPECT_EQ(systemErrorText(99999), u"");
    EXPECT_EQ(systemErrorText(0xFFFFFFFFu), u"");
}
#endif

// The folder part keeps its last separator, so that folder + name is a path
// beside the file, and is empty for a bare name.
#ifdef _WIN32
const PathCase kFolderCases[] = {
    {u"C:\\Bilder\\a.jpg", u"C:\\Bilder\\"}, {u"C:a.jpg", u"C:"}, {u"a.jpg", u""},
    {u"Bilder/a.jpg", u"Bilder/"},           {u"\\a.jpg", u"\\"}, {u"C:\\", u"C:\\"},
};
#else
const PathCase kFolderCases[] = {
    {u"/Bilder/a.jpg", u"/Bilder/"}, {u"a.jpg", u""},     {u"/a.jpg", u"/"},
    {u"Bilder//a.jpg", u"Bilder//"}, {u"C:\\a.jpg", u""}, {u"/Bilder/", u"/Bilder/"},
};
#endif

TEST(FolderPart, endsAtTheLastSeparator) {
    for (const auto& c : kFolderCases) {
        SCOPED_TRACE(traceOf(c.input));
        EXPECT_EQ(folderPart(std::u16string_view(c.input)), c.expected);
        EXPECT_EQ(folderPart(c.input) + fileNamePart(c.input), c.input);
        const std::string bytes = text::toUtf8(c.input);
        EXPECT_EQ(folderPart(std::string_view(bytes)), text::toUtf8(c.expected));
    }
}

// "." + at most 32 units of the name, cut before a character's later units,
// + ".fennotra-" + 8 of a-z and 0-9, drawn anew each time.
template <typename Char>
void expectTemporaryName(std::basic_string_view<Char> name, std::basic_string_view<Char> prefix) {
    const std::basic_string<Char> made = hiddenTemporaryName(name);
    ASSERT_EQ(made.size(), prefix.size() + 1 + 10 + 8);
    EXPECT_EQ(made.substr(0, 1), std::basic_string<Char>(1, Char('.')));
    EXPECT_EQ(made.substr(1, prefix.size()), prefix);
    const std::string rest(made.begin() + 1 + static_cast<std::ptrdiff_t>(prefix.size()),
                           made.end());
    EXPECT_EQ(rest.substr(0, 10), ".fennotra-");
    for (const char c : rest.substr(10))
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << rest;
    EXPECT_NE(hiddenTemporaryName(name), made);
}

TEST(TemporaryNames, areHiddenMarkedAndNeverCutACharacter) {
    const std::u16string x30(30, u'x');
    const std::u16string units[][2] = {
        {u"a.jpg", u"a.jpg"},
        {std::u16string(40, u'x'), std::u16string(32, u'x')},
        {x30 + u"y\U0001F600", x30 + u"y"},          // a pair across the cut
        {x30 + u"\U0001F600y", x30 + u"\U0001F600"}, // a pair before it
    };
    for (const auto& [name, prefix] : units) {
        SCOPED_TRACE(traceOf(name));
        expectTemporaryName<char16_t>(name, prefix);
    }
    const std::string b30(30, 'x');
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
    for (ErrorCode code : {testing::kFileExistsError, testing::kAccessDeniedError}) {
        SCOPED_TRACE(code);
        const std::u16string text = systemErrorText(code);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), u'.');
        EXPECT_GT(text.back(), u' ');
    }
}

} // namespace
} // namespace fennotra::fs
