// Saving a file whole: created or replaced in one step, never left half
// written, with nothing else left in the folder.
#include "fs/fs.h"
#include "tests/support/error_codes.h"
#include "tests/support/temp_tree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#ifdef _WIN32
#include <windows.h>
#undef ReplaceFile // the suite's name, not the system call
#else
#include "tests/fs/posix_fixtures.h"
#include "tests/support/unprivileged.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>
#endif

namespace fennotra::fs {
namespace {

using testing::readBytes;
using testing::TempTree;
using testing::u16;

// Runs replaceFile on real files in a fresh TempTree, then compares the result, the bytes on disk
// and the folder's listing. filesIn gives that listing as a set, so directory order does not
// matter and a leftover temporary shows up as an extra name. Cases that need fewer rights or a
// file-size limit make the call inside a testing helper, which hands the error code back as an
// int; the checks on the disk follow outside it.
std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(ReplaceFile, createsOrReplacesTheWholeFileAndLeavesNothingElse) {
    TempTree tree;
    const auto file = tree.path("rapport.txt");
    const std::string large(3 << 20, 'x');
    // The passes share one file: the first creates it with 7 bytes, the second replaces those with
    // 3 << 20 = 3145728, the third leaves it empty. A text shorter than the one before shows that
    // no old tail survives.
    for (const std::string& bytes : {std::string("first\r\n"), large, std::string()}) {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(replaceFile(u16(file), bytes).ok);
        EXPECT_EQ(readBytes(file), bytes);
        EXPECT_EQ(filesIn(tree.root()), std::set<std::string>{"rapport.txt"});
    }
}

TEST(ReplaceFile, failsWithoutAFolderToWriteInto) {
    TempTree tree;
    tree.write("file", "x");
    // The first name's parent does not exist, the second's is a regular file. The listing at the
    // end also shows that no missing folder was made.
    for (const char* name : {"missing/rapport.txt", "file/rapport.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(replaceFile(u16(tree.path(name)), "data").ok);
    }
    EXPECT_EQ(filesIn(tree.root()), std::set<std::string>{"file"});
}

#ifdef _WIN32
// Windows' own mark of a file not to be written.
TEST(ReplaceFile, aReadOnlyFileIsRefused) {
    TempTree tree;
    const auto file = tree.write("rapport.txt", "old");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    const Result r = replaceFile(u16(file), "new");
    // The result is already in r, so the mark can come off before the checks; DeleteFileW refuses
    // a file that still has it.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, testing::kAccessDeniedError);
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(filesIn(tree.root()), std::set<std::string>{"rapport.txt"});
}
#endif

#ifndef _WIN32
// As a user who may not write everything: a file we may not write is refused
// even where its folder would let the rename replace it; one we may write in
// a folder we may not is written in place, and a full disk refuses it before
// any byte changes.
TEST(ReplaceFile, writesOnlyFilesTheUserMayWrite) {
    const struct {
        const char* label;
        // The file belongs to the test's own user, so the group and other digits decide here, and
        // they are equal in each row: 0644 gives reading only, 0666 writing too, and a folder of
        // 0555 takes no new names.
        mode_t folderMode;
        mode_t fileMode;
        std::size_t size;
        // Soft and hard RLIMIT_FSIZE in bytes. In the "no room" row a text of 1 << 20 = 1048576
        // bytes meets a limit of 64 << 10 = 65536.
        rlim_t sizeLimit;
        // Expected errno; 0 means success and also selects the new bytes over "old" in the check
        // below.
        int error;
    } cases[] = {
        {"write-protected file, open folder", 0777, 0444, 3, RLIM_INFINITY, EACCES},
        {"file of another user, open folder", 0777, 0644, 3, RLIM_INFINITY, EACCES},
        {"writable file, locked folder", 0555, 0666, 3, RLIM_INFINITY, 0},
        {"writable file, locked folder, longer text", 0555, 0666, 100 << 10, RLIM_INFINITY, 0},
        {"writable file, locked folder, no room", 0555, 0666, 1 << 20, 64 << 10, EFBIG},
        {"neither may be written", 0555, 0644, 3, RLIM_INFINITY, EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        const auto folder = tree.mkdir("shared");
        const auto file = tree.write("shared/rapport.txt", "old");
        testing::setMode(file, c.fileMode);
        testing::setMode(folder, c.folderMode);
        const std::string bytes = testing::patternBytes(c.size);

        const int error = testing::runUnprivileged([&] {
            const struct rlimit limit = {c.sizeLimit, c.sizeLimit};
            // SIGXFSZ ends the process by default; once ignored, a write past the limit fails with
            // EFBIG, which replaceFile can return.
            std::signal(SIGXFSZ, SIG_IGN);
            // 255 is none of the expected errors, so a limit that cannot be set fails the
            // comparison.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 255;
            return static_cast<int>(replaceFile(u16(file), bytes).error);
        });

        testing::setMode(folder, 0755);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(readBytes(file), c.error == 0 ? bytes : "old");
        // Writing in place keeps the owner; a new file renamed over this one would belong to the
        // unprivileged user.
        EXPECT_EQ(testing::statOf(file).st_uid, ::geteuid());
        EXPECT_EQ(testing::statOf(file).st_mode & 07777, c.fileMode);
        EXPECT_EQ(filesIn(folder), std::set<std::string>{"rapport.txt"});
    }
}

// Saving over a link writes the file it names, a dangling one's too, and
// the link stays.
TEST(ReplaceFile, savingOverALinkWritesTheFileItNames) {
    const struct {
        const char* label;
        std::vector<std::pair<const char*, const char*>> links; // name, what it names
        const char* saved;
        const char* written;
    } cases[] = {
        {"relative link", {{"rapport.txt", "lists/real.txt"}}, "rapport.txt", "lists/real.txt"},
        {"link to a link",
         {{"a.txt", "b.txt"}, {"b.txt", "lists/real.txt"}},
         "a.txt",
         "lists/real.txt"},
        {"dangling link", {{"rapport.txt", "lists/new.txt"}}, "rapport.txt", "lists/new.txt"},
        {"link in a linked folder",
         {{"via", "lists"}, {"lists/r.txt", "real.txt"}},
         "via/r.txt",
         "lists/real.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        // Also makes the folder lists, so the dangling link lacks only its file, not the folder
        // for it.
        tree.write("lists/real.txt", "old");
        // A relative target counts from the link's own folder: via/r.txt leads to lists/r.txt,
        // whose target real.txt means lists/real.txt.
        for (const auto& [name, target] : c.links)
            std::filesystem::create_symlink(target, tree.path(name));

        ASSERT_TRUE(replaceFile(u16(tree.path(c.saved)), "new").ok);

        EXPECT_EQ(readBytes(tree.path(c.written)), "new");
        // read_symlink throws on a regular file, so a link replaced by the save fails here.
        for (const auto& [name, target] : c.links)
            EXPECT_EQ(std::filesystem::read_symlink(tree.path(name)), target) << name;
        if (std::string(c.written) != "lists/real.txt") {
            EXPECT_EQ(readBytes(tree.path("lists/real.txt")), "old");
        }
    }
}

TEST(ReplaceFile, aWriteThatFailsHalfWayRemovesTheTemporary) {
    TempTree tree;
    const auto file = tree.write("rapport.txt", "old");
    const int error = testing::runInChild([&] {
        // Without privilege a lowered hard limit cannot be raised again, so only the child gets
        // it.
        const struct rlimit limit = {64 << 10, 64 << 10};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 255;
        return static_cast<int>(replaceFile(u16(file), std::string(1 << 20, 'x')).error);
    });
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(filesIn(tree.root()), std::set<std::string>{"rapport.txt"});
}

TEST(ReplaceFile, aReplacedFileKeepsItsPermissionBits) {
    TempTree tree;
    const auto file = tree.write("rapport.txt", "old");
    // 0640 differs from the 0644 of a common umask and the 0600 of mkstemp, so neither default
    // passes by chance.
    testing::setMode(file, 0640);
    ASSERT_TRUE(replaceFile(u16(file), "new").ok);
    EXPECT_EQ(testing::statOf(file).st_mode & 07777, 0640u);
    EXPECT_EQ(readBytes(file), "new");
}
#endif

} // namespace
} // namespace fennotra::fs
