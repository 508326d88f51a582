// The real fennotra-batch over a temporary tree: exit statuses, standard
// output and standard error, and what happened to the files.
#include "fs/fs.h"
#include "tests/batch/run_program.h"
#include "tests/support/error_codes.h"
#include "tests/support/temp_tree.h"
#include "text/utf8.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace fennotra::testing {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

#ifdef _WIN32
// Only expand() uses this: templates are written with '/', and the expected paths must carry the
// separator the program writes on this system.
constexpr char kSeparator = '\\';
// Stands behind {nofile} in the templates, so the table need not spell a message that differs
// between systems.
constexpr fs::ErrorCode kNoSuchFile = 2; // ERROR_FILE_NOT_FOUND
#else
constexpr char kSeparator = '/';
constexpr fs::ErrorCode kNoSuchFile = ENOENT;
#endif

// How a case's err is compared with standard error. Whole asks for equality, so an empty err means
// that nothing may be written there; Part is content with finding err somewhere in it.
enum class Match { Whole, Part };

// One run of the program and what it must leave behind. The initialisers go by position, so a case
// that sets present or absent has to write out errMatch first. The strings in list, arguments, out
// and err go through expand(); present and absent do not, being paths relative to the tree's root.
struct Case {
    const char* name;
    std::vector<std::string> list; // lines of list.txt; {root} is the tree
    std::vector<std::string> arguments;
    // In the table 0 goes with runs that have no ERROR line, 1 with runs that have one, and 2 with
    // runs refused before any result line.
    int status;
    std::string out;
    std::string err;
    Match errMatch = Match::Whole;
    std::vector<std::string> present = {}; // files there afterwards
    std::vector<std::string> absent = {};  // files not there afterwards
};

// Ends the messages about a wrongly written command line. Other refusals with status 2, such as a
// list that cannot be opened, come without it.
const std::string kTryHelp = "Try 'fennotra-batch --help' for more information.\n";

// Spelled out instead of asked from the system like {nofile}, so the test expects this same
// English wording on every platform.
const std::string kMapping =
    "No mapping for the Unicode character exists in the target multi-byte code page";

// Takes the wording from the system at run time and converts it to UTF-8, because the program's
// output is compared as UTF-8 bytes.
std::string errorText(fs::ErrorCode code) {
    return text::toUtf8(fs::systemErrorText(code));
}

// Goes through u8string() because string() on Windows would give the ANSI code page, which may
// lack a name's letters. The result is copied character by character, as std::string does not take
// char8_t text directly.
std::string utf8(const stdfs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Fills in {root}, {exists} and {nofile}; '/' in a template is a path separator.
std::string expand(std::string text, const TempTree& tree) {
    std::replace(text.begin(), text.end(), '/', kSeparator);
    const std::pair<std::string, std::string> fields[] = {
        {"{root}", utf8(tree.root())},
        {"{exists}", errorText(kFileExistsError)},
        {"{nofile}", errorText(kNoSuchFile)},
    };
    // Searches from the start again after each replacement, so a line naming {root} twice gets
    // both filled in. A value must not contain its own field, or the loop would not end.
    for (const auto& [field, value] : fields)
        for (std::size_t at; (at = text.find(field)) != std::string::npos;)
            text.replace(at, field.size(), value);
    return text;
}

// Ends every line with a newline, the last one too: {"a", "b"} gives "a\nb\n", which can be
// compared with a whole output.
std::string lines(std::initializer_list<std::string> each) {
    std::string text;
    for (const std::string& line : each)
        text += line + "\n";
    return text;
}

// Built before any tree exists, hence the placeholders. Outputs are compared whole, so the order
// of result lines counts even with --jobs 2: there src/b/a.jpg comes second and fails because
// src/a.jpg has already taken out/a.jpg, and the empty line still gets its own ERROR. The range of
// --jobs applies to the value that counts: "--jobs 0" is refused alone but passes when "-j 1"
// follows.
const Case kCases[] = {
    {"copy where every file copies",
     {"{root}/src/a.jpg", "{root}/src/å ä ö.jpg"},
     {"copy", "{root}/list.txt", "{root}/out"},
     0,
     lines({"OK - file: {root}/src/a.jpg copied to {root}/out/a.jpg",
            "OK - file: {root}/src/å ä ö.jpg copied to {root}/out/å ä ö.jpg"}),
     "",
     Match::Whole,
     {"out/a.jpg", "out/å ä ö.jpg"}},
    {"copy with a name taken, a missing file and an empty line",
     {"{root}/src/a.jpg", "{root}/src/b/a.jpg", "{root}/src/missing.jpg", ""},
     {"--jobs", "2", "copy", "{root}/list.txt", "{root}/out"},
     1,
     lines({"OK - file: {root}/src/a.jpg copied to {root}/out/a.jpg",
            "ERROR - can not copy file: {root}/src/b/a.jpg to {root}/out/a.jpg: {exists}",
            "ERROR - file not found: {root}/src/missing.jpg", "ERROR - file not found: "}),
     "",
     Match::Whole},
    {"copy of an empty list, the summary asked for, the last --jobs counts",
     {},
     {"--jobs", "0", "copy", "-j", "1", "{root}/list.txt", "{root}/out", "--verbose"},
     0,
     "",
     "fennotra-batch: 0 OK, 0 ERROR\n"},
    {"delete with --yes",
     {"{root}/src/a.jpg", "{root}/src/a.jpg", "{root}/src"},
     {"delete", "--yes", "{root}/list.txt", "--verbose"},
     1,
     lines({"OK - file: {root}/src/a.jpg deleted", "ERROR - file not found: {root}/src/a.jpg",
            "ERROR - file not found: {root}/src"}),
     "fennotra-batch: 1 OK, 2 ERROR\n",
     Match::Whole,
     {"src/b/a.jpg"},
     {"src/a.jpg"}},
    {"-y before the command",
     {"{root}/src/a.jpg"},
     {"-y", "delete", "{root}/list.txt"},
     0,
     lines({"OK - file: {root}/src/a.jpg deleted"}),
     "",
     Match::Whole,
     {},
     {"src/a.jpg"}},
    {"--yes after LIST, --quiet",
     {"{root}/src/a.jpg"},
     {"delete", "{root}/list.txt", "--yes", "-q"},
     0,
     lines({"OK - file: {root}/src/a.jpg deleted"}),
     "",
     Match::Whole,
     {},
     {"src/a.jpg"}},
    {"delete without --yes deletes nothing",
     {"{root}/src/a.jpg"},
     {"delete", "{root}/list.txt"},
     2,
     "",
     "fennotra-batch: delete removes every listed file for good; give --yes to go ahead\n",
     Match::Whole,
     {"src/a.jpg"}},
    {"a list that does not exist",
     {},
     {"copy", "{root}/no list.txt", "{root}/out"},
     2,
     "",
     "fennotra-batch: Cannot open file \"{root}/no list.txt\". {nofile}\n"},
    {"a FOLDER that is not a folder",
     {"{root}/src/a.jpg"},
     {"copy", "{root}/list.txt", "{root}/src/a.jpg"},
     2,
     "",
     "fennotra-batch: not a folder: {root}/src/a.jpg\n"},
    {"a list that is not valid UTF-8 is named before the window's message",
     {"\xFF"},
     {"copy", "{root}/list.txt", "{root}/out"},
     2,
     "",
     "fennotra-batch: {root}/list.txt: " + kMapping + "\n"},
    {"an empty LIST is no list",
     {},
     {"copy", "", "{root}/out"},
     2,
     "",
     "fennotra-batch: LIST is empty: name a list file, or - for standard input\n" + kTryHelp},
    {"no command",
     {},
     {},
     2,
     "",
     "fennotra-batch: a command is required: copy or delete\n" + kTryHelp},
    {"copy without FOLDER",
     {},
     {"copy", "{root}/list.txt"},
     2,
     "",
     "fennotra-batch: FOLDER is required\n" + kTryHelp},
    {"an unknown command",
     {},
     {"move", "{root}/list.txt"},
     2,
     "",
     "fennotra-batch: unknown command 'move': the commands are copy and delete\n" + kTryHelp},
    {"--jobs out of range",
     {},
     {"--jobs", "0", "copy", "{root}/list.txt", "{root}/out"},
     2,
     "",
     "fennotra-batch: --jobs takes a number from 1 to 1024, not '0'\n" + kTryHelp},
    {"--jobs that is no number",
     {},
     {"copy", "{root}/list.txt", "{root}/out", "--jobs", "abc"},
     2,
     "",
     "fennotra-batch: --jobs takes a number from 1 to 1024, not 'abc'\n" + kTryHelp},
    {"LIST - is standard input, here empty", {}, {"copy", "-", "{root}/out"}, 0, "", ""},
    {"--version", {}, {"--version"}, 0, "fennotra-batch 1.0.0\n", ""},
};

// Two of the sources are both called a.jpg, so that a list naming both makes their copies collide
// in out. The contents differ, which tells the files apart.
void writeFixture(const TempTree& tree, const std::vector<std::string>& list) {
    tree.write("src/a.jpg", "a");
    tree.write("src/b/a.jpg", "b");
    tree.write("src/å ä ö.jpg", "c");
    tree.mkdir("out");
    // With its mark the list reads the same everywhere; without it Windows
    // would take it in its ANSI code page.
    std::string text = "\xEF\xBB\xBF";
    // Each entry gets its own newline, so {""} is a list with one empty line while {} leaves
    // nothing but the mark. The "\xFF" entry passes through expand() unchanged and makes the list
    // invalid UTF-8.
    for (const std::string& line : list)
        text += expand(line, tree) + "\n";
    tree.write("list.txt", text);
}

TEST(BatchProgram, exitStatusOutputAndFilesForEachCase) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, since runs delete sources and leave copies that would make a
        // later copy fail with the name taken.
        const TempTree tree;
        writeFixture(tree, c.list);
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments)
            arguments.push_back(expand(argument, tree));

        const ProgramRun run = runBatchProgram(arguments);

        // The checks are EXPECT, not ASSERT, so one failing case does not keep the rest of the
        // table from running.
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, expand(c.out, tree));
        if (c.errMatch == Match::Whole)
            EXPECT_EQ(run.err, expand(c.err, tree));
        else
            EXPECT_THAT(run.err, HasSubstr(expand(c.err, tree)));
        for (const std::string& file : c.present)
            EXPECT_TRUE(stdfs::exists(tree.path(file))) << file;
        for (const std::string& file : c.absent)
            EXPECT_FALSE(stdfs::exists(tree.path(file))) << file;
    }
}

// Writes the code units in the chosen byte order and adds no mark; callers put that in front. 'a'
// becomes 00 61 big-endian and 61 00 little-endian, and a NUL in the text becomes two zero bytes.
std::string utf16(std::string_view utf8Text, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : text::fromUtf8(utf8Text)) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        // The braces matter: they make a string of these two bytes, where parentheses would be
        // read as a count and a fill character.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// The list is read as the window reads it, which stops at a NUL and drops a
// UTF-16 list's odd last byte without a word; the program says on standard
// error where its list stopped being read, and runs what was read.
TEST(BatchProgram, saysWhereItsListStopsBeingRead) {
    using Parts = std::pair<std::string, std::string>; // read, and not read
    // Built by count, since the literal "\0" would turn into an empty string.
    const std::string nul(1, '\0');
    const struct {
        const char* name;
        // A function because the paths exist only once the case's tree does. The split into two
        // parts marks the expected offset: it is the size of the first part.
        std::function<Parts(const std::string& a, const std::string& b)> list;
        std::string told; // {at}: where the read part ends
    } cases[] = {
        {"a NUL inside a line of a list marked UTF-8",
         [&](const std::string& a, const std::string& b) {
             return Parts{"\xEF\xBB\xBF" + a + "\nx", nul + "y\n" + b + "\n"};
         },
         "a NUL byte at offset {at} ends the list after 2 lines; the rest is not read"},
        {"a NUL unit at a line's start in UTF-16 little-endian",
         [&](const std::string& a, const std::string& b) {
             return Parts{"\xFF\xFE" + utf16(a + "\n", false), utf16(nul + b + "\n", false)};
         },
         "a NUL byte at offset {at} ends the list after 1 line; the rest is not read"},
        {"an odd last byte in UTF-16 big-endian",
         [&](const std::string& a, const std::string&) {
             return Parts{"\xFE\xFF" + utf16(a + "\n", true), "\x0A"};
         },
         "the list's last byte, at offset {at}, is an odd byte of UTF-16 and is not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempTree tree;
        writeFixture(tree, {});
        const std::string a = utf8(tree.path("src/a.jpg")), b = utf8(tree.path("src/b/a.jpg"));
        const auto [read, unread] = c.list(a, b);
        // Replaces the list writeFixture() wrote, so it has to come after that call.
        tree.write("list.txt", read + unread);
        const std::string list = utf8(tree.path("list.txt"));

        const ProgramRun run = runBatchProgram({"copy", list, utf8(tree.path("out"))});

        std::string told = c.told;
        // The offset counts bytes from the file's start, mark included: in the first case 3 for
        // the mark, the length of a, and 2 for the newline and x. That x is the second of the 2
        // lines told. A text without {at} would make replace() throw.
        told.replace(told.find("{at}"), 4, std::to_string(read.size()));
        EXPECT_EQ(run.err, "fennotra-batch: " + list + ": " + told + "\n");
        EXPECT_THAT(run.out, HasSubstr("OK - file: " + a + " copied to "));
        EXPECT_THAT(run.out, Not(HasSubstr(b)));
    }
}

#ifdef _WIN32
// "C:" alone is the current folder of drive C:, not its root, and a relative
// LIST and FOLDER are made absolute once: the folder checked is the folder
// copied into and named in the lines.
TEST(BatchProgram, aBareDriveIsItsCurrentFolder) {
    const TempTree tree;
    writeFixture(tree, {"{root}/src/a.jpg"});
    // The drive letter and its colon; the assertion below stops the test if the temporary folder
    // is on a network path, which has no drive.
    const std::string drive = utf8(tree.root()).substr(0, 2);
    ASSERT_EQ(drive[1], ':');
    for (const std::string& folder : {drive, std::string(".")}) {
        SCOPED_TRACE(folder);
        // Clears the previous round's copy, which would otherwise hold the name. In the first
        // round there is none, and remove() accepts that.
        stdfs::remove(tree.path("out/a.jpg"));
        // The program runs inside out, so both "C:" and "." must mean out, and ..\list.txt is the
        // list at the tree's root.
        const ProgramRun run = runBatchProgram({"copy", "..\\list.txt", folder}, tree.path("out"));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out,
                  expand(lines({"OK - file: {root}/src/a.jpg copied to {root}/out/a.jpg"}), tree));
        EXPECT_EQ(readBytes(tree.path("out/a.jpg")), "a");
    }
}

// A device name is no file: written plainly it is not found; in the long-path
// form nul.jpg and COM1.jpg are files, and so are their copies.
TEST(BatchProgram, deviceNamesAreNoFilesAndLongFormNamesCopyAsFiles) {
    const TempTree tree;
    writeFixture(
        tree, {"//?/{root}/src/nul.jpg", "//?/{root}/src/COM1.jpg", "{root}/src/aux.jpg", "LPT1"});
    // The prefix turns off Windows' own handling of names, including '/' as a separator, so
    // callers pass relative paths with backslashes.
    const auto longForm = [&tree](const std::string& relative) {
        return stdfs::path(L"\\\\?\\" + tree.path(relative).wstring());
    };
    const std::string names[] = {"nul.jpg", "COM1.jpg"};
    // Each file holds its own name, so that reading a copy also shows which source it came from.
    for (const std::string& name : names)
        std::ofstream(longForm("src\\" + name), std::ios::binary) << name;

    const ProgramRun run =
        runBatchProgram({"copy", utf8(tree.path("list.txt")), utf8(tree.path("out"))});

    // An ASSERT failing here would return before the loop below removes the specially named files.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              expand(lines({"OK - file: //?/{root}/src/nul.jpg copied to {root}/out/nul.jpg",
                            "OK - file: //?/{root}/src/COM1.jpg copied to {root}/out/COM1.jpg",
                            "ERROR - file not found: {root}/src/aux.jpg",
                            "ERROR - file not found: LPT1"}),
                     tree));
    for (const std::string& name : names) {
        EXPECT_EQ(readBytes(longForm("out\\" + name)), name);
        // The tree's removal would name the devices.
        stdfs::remove(longForm("out\\" + name));
        stdfs::remove(longForm("src\\" + name));
    }
}
#endif

// Each help opens with its usage, fits 80 columns and lists --jobs.
TEST(BatchProgram, helpOfEachCommandStartsWithItsUsageAndFitsTheTerminal) {
    // These arguments are passed without expand(), so "{root}/list.txt" names no real list: -h has
    // to be answered before LIST is opened.
    const struct {
        std::vector<std::string> arguments;
        std::string usage;
        std::vector<std::string> names;
    } helps[] = {
        {{"--help"},
         "Usage: fennotra-batch [OPTION]... copy LIST FOLDER\n"
         "  or:  fennotra-batch [OPTION]... delete --yes LIST\n",
         {"--jobs", "--yes", "--quiet", "--verbose", "--version", "List file:", "byte-order mark",
          "current folder", "Result lines:", "ERROR - ", "Exit status:"}},
        {{"copy", "--help"}, "Usage: fennotra-batch copy [OPTION]... LIST FOLDER\n", {"--jobs"}},
        {{"delete", "{root}/list.txt", "-h"},
         "Usage: fennotra-batch delete --yes [OPTION]... LIST\n",
         {"--jobs", "--yes"}},
    };
    for (const auto& help : helps) {
        SCOPED_TRACE(help.arguments.front());
        const ProgramRun run = runBatchProgram(help.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // If the output is shorter than the usage, substr() gives what there is and the comparison
        // fails without throwing.
        EXPECT_EQ(run.out.substr(0, help.usage.size()), help.usage);
        for (const std::string& name : help.names)
            EXPECT_THAT(run.out, HasSubstr(name));
        std::istringstream lines(run.out);
        // The limit is 79, one short of the terminal's width, and counts bytes, so a letter
        // outside ASCII would count more than once.
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 79u) << line;
    }
}

} // namespace
} // namespace fennotra::testing
