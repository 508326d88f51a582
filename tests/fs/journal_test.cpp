// The journal of the files copies make: a later clean-up removes what a dead
// copy recorded and nothing else. Runs on both platforms; a copy that dies is
// a child process (fork on POSIX, this program started again on Windows) that
// writes its records and then is killed without cleaning up.
#include "fs/fs.h"
#include "fs/temporary_journal.h"
#include "tests/support/temp_tree.h"
#include "text/utf8.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fennotra::fs::journal {
namespace {

using testing::TempTree;
namespace fsys = std::filesystem;

constexpr const char* kChildVariable = "FENNOTRA_JOURNAL_TEST_CHILD";

NativeString native(const fsys::path& path) {
#ifdef _WIN32
    return std::u16string(path.native().begin(), path.native().end());
#else
    return path.native();
#endif
}

// An ASCII name as the system takes it; a NUL inside stays.
NativeString ascii(std::string_view name) {
    return NativeString(name.begin(), name.end());
}

void write(const fsys::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

FileIdentity identityOf(const fsys::path& file) {
    return *identify(testing::u16(file)).name;
}

// What a copy does before it is killed: a record, its temporary with data,
// and where asked an empty placeholder under the final name.
struct Abandoned {
    fsys::path folder;
    std::string temporary;
    std::string placeholder; // none when empty
    bool identified = true;  // false: killed between the temporary's create and its identity
};

[[noreturn]] void die() {
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 9);
#endif
    std::_Exit(9);
}

[[noreturn]] void makeAndDie(const Abandoned& copy) {
    auto record = Record::begin(native(copy.folder), native(fsys::path(copy.temporary)));
    if (!record)
        std::_Exit(3);
    if (!copy.identified) {
        write(copy.folder / copy.temporary, "");
        (void)record.release();
        die();
    }
    write(copy.folder / copy.temporary, "part of a picture");
    record->created(identityOf(copy.folder / copy.temporary));
    if (!copy.placeholder.empty()) {
        const NativeString name = native(fsys::path(copy.placeholder));
        record->reserving(name);
        write(copy.folder / copy.placeholder, "");
        record->placeholder(name, identityOf(copy.folder / copy.placeholder));
    }
    (void)record.release(); // as a kill leaves it
    die();
}

// In the child started again on Windows, before any test.
#ifdef _WIN32
const bool kRunsAsChild = [] {
    wchar_t value[4096];
    const DWORD n = ::GetEnvironmentVariableW(L"FENNOTRA_JOURNAL_TEST_CHILD", value, 4096);
    if (n == 0 || n >= 4096)
        return false;
    const std::wstring all(value, n);
    const auto first = all.find(L'|');
    const auto second = all.find(L'|', first + 1);
    const auto third = all.find(L'|', second + 1);
    const auto part = [&](std::size_t from, std::size_t to) {
        const std::wstring piece = all.substr(from, to - from);
        return fsys::path(piece).u8string();
    };
    const auto utf8 = [](const std::u8string& s) { return std::string(s.begin(), s.end()); };
    makeAndDie({fsys::path(all.substr(0, first)), utf8(part(first + 1, second)),
                utf8(part(second + 1, third)), all.substr(third + 1) == L"1"});
}();
#endif

// Runs makeAndDie in a process of its own and waits until it is gone.
void abandon(const Abandoned& copy) {
#ifdef _WIN32
    const std::wstring value = copy.folder.native() + L"|" +
                               fsys::path(text::fromUtf8(copy.temporary)).native() + L"|" +
                               fsys::path(text::fromUtf8(copy.placeholder)).native() + L"|" +
                               (copy.identified ? L"1" : L"0");
    ASSERT_TRUE(::SetEnvironmentVariableW(L"FENNOTRA_JOURNAL_TEST_CHILD", value.c_str()));
    wchar_t self[MAX_PATH];
    ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                          nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(L"FENNOTRA_JOURNAL_TEST_CHILD", nullptr);
    ASSERT_TRUE(started);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ASSERT_EQ(code, 9u);
#else
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        makeAndDie(copy);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
#endif
    (void)kChildVariable;
}

// Each test gets a journal of its own, never the user's.
class Journal : public ::testing::Test {
protected:
    void SetUp() override {
        const fsys::path state = tree.mkdir("state");
#ifdef _WIN32
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", state.c_str());
#else
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
#endif
        out = tree.mkdir("out");
    }

    fsys::path journal() const {
#ifdef _WIN32
        return tree.path("state") / "Fennotra";
#else
        return tree.path("state") / "fennotra";
#endif
    }

    std::size_t records() const {
        std::size_t n = 0;
        if (fsys::exists(journal()))
            for ([[maybe_unused]] const auto& entry : fsys::directory_iterator(journal()))
                ++n;
        return n;
    }

    Result cleanUp() const {
        return cleanUpAbandoned(testing::u16(out));
    }

    TempTree tree;
    fsys::path out;
};

TEST_F(Journal, removesWhatADeadCopyRecordedAndNothingElse) {
    write(out / ".IMG_1.JPG.fennotra-abc12345", "the user's own");
    write(out / "a.jpg", "a picture");
    abandon({out, ".a.jpg.fennotra-k3x9q0zz", ""});
    ASSERT_TRUE(fsys::exists(out / ".a.jpg.fennotra-k3x9q0zz"));
    EXPECT_EQ(records(), 1u);

    EXPECT_TRUE(cleanUp().ok);
    EXPECT_FALSE(fsys::exists(out / ".a.jpg.fennotra-k3x9q0zz"));
    EXPECT_TRUE(fsys::exists(out / ".IMG_1.JPG.fennotra-abc12345"));
    EXPECT_TRUE(fsys::exists(out / "a.jpg"));
    EXPECT_EQ(records(), 0u);
}

TEST_F(Journal, leavesARunningCopysFileAndAnotherFileUnderARecordedName) {
    const auto running = Record::begin(native(out), native(".b.jpg.fennotra-aaaaaaaa"));
    ASSERT_TRUE(running);
    write(out / ".b.jpg.fennotra-aaaaaaaa", "being written");
    running->created(identityOf(out / ".b.jpg.fennotra-aaaaaaaa"));

    // The dead copy's file was replaced by another under the same name (the
    // first kept elsewhere, so that its number is not handed out again).
    abandon({out, ".c.jpg.fennotra-bbbbbbbb", ""});
    fsys::rename(out / ".c.jpg.fennotra-bbbbbbbb", out / "kept");
    write(out / ".c.jpg.fennotra-bbbbbbbb", "someone else's");

    EXPECT_TRUE(cleanUp().ok);
    EXPECT_TRUE(fsys::exists(out / ".b.jpg.fennotra-aaaaaaaa"));
    EXPECT_TRUE(fsys::exists(out / ".c.jpg.fennotra-bbbbbbbb"));
    EXPECT_EQ(records(), 1u); // the running copy's
}

TEST_F(Journal, removesAnEmptyPlaceholderOnlyWhileItsTemporaryStillStands) {
    abandon({out, ".p.jpg.fennotra-cccccccc", "p.jpg"}); // killed before the rename
    abandon({out, ".q.jpg.fennotra-dddddddd", "q.jpg"}); // killed after it
    fsys::rename(out / ".q.jpg.fennotra-dddddddd", out / "q.jpg");
    abandon({out, ".r.jpg.fennotra-eeeeeeee", "r.jpg"}); // the name written to since
    write(out / "r.jpg", "not empty");

    EXPECT_TRUE(cleanUp().ok);
    EXPECT_FALSE(fsys::exists(out / "p.jpg"));
    EXPECT_FALSE(fsys::exists(out / ".p.jpg.fennotra-cccccccc"));
    EXPECT_TRUE(testing::readBytes(out / "q.jpg") == "part of a picture");
    EXPECT_TRUE(testing::readBytes(out / "r.jpg") == "not empty");
    EXPECT_EQ(records(), 0u);
}

// A copy took its name, but the card was pulled before any flush showed the
// name on it: the card holds the empty placeholder and the temporary again,
// and only the record the run left lets the next run tell them its own.
TEST_F(Journal, keepsARecordLeftForANameNoFlushShowed) {
    {
        const auto record = Record::begin(native(out), native(".s.jpg.fennotra-gggggggg"));
        ASSERT_TRUE(record);
        write(out / ".s.jpg.fennotra-gggggggg", "a picture");
        record->created(identityOf(out / ".s.jpg.fennotra-gggggggg"));
        ASSERT_TRUE(record->reserving(native("s.jpg")));
        write(out / "s.jpg", "");
        record->placeholder(native("s.jpg"), identityOf(out / "s.jpg"));
        record->leave();
    }
    EXPECT_EQ(records(), 1u);

    EXPECT_TRUE(cleanUp().ok);
    EXPECT_FALSE(fsys::exists(out / "s.jpg"));
    EXPECT_FALSE(fsys::exists(out / ".s.jpg.fennotra-gggggggg"));
    EXPECT_EQ(records(), 0u);
}

// Only a record the program can read as its own goes: one it wrote, or one
// its copy was killed while beginning; the rest of the journal's folder is
// not the program's.
TEST_F(Journal, removesOnlyRecordsItCanReadAsItsOwn) {
    fsys::create_directories(journal());
    write(journal() / "copy-notes.txt", "the user's notes");
    write(journal() / "copy-0123456789abcdef", "not a record");
    write(journal() / "copy-begun00000000000", "");
    write(journal() / "copy-begun11111111111", "fennotra-copy-rec");
    write(journal() / "copy-begun22222222222", "fennotra-copy-record 1\nfolder 2f");
    abandon({out, ".a.jpg.fennotra-k3x9q0zz", ""});
    ASSERT_EQ(records(), 6u);

    EXPECT_TRUE(cleanUp().ok);
    EXPECT_FALSE(fsys::exists(out / ".a.jpg.fennotra-k3x9q0zz"));
    EXPECT_EQ(testing::readBytes(journal() / "copy-notes.txt"), "the user's notes");
    EXPECT_EQ(testing::readBytes(journal() / "copy-0123456789abcdef"), "not a record");
    EXPECT_EQ(records(), 2u);
}

#ifdef _WIN32
// A copy killed right after it made its temporary, before it learnt its
// identity: the record, written with the name drawn at random before the
// exclusive create, is the proof while the file is still empty and no other
// record names it.
TEST_F(Journal, removesATemporaryItsCopyMadeButNeverIdentified) {
    abandon({out, ".e.jpg.fennotra-hhhhhhhh", "", false});
    abandon({out, ".f.jpg.fennotra-iiiiiiii", "", false}); // written to since: not empty
    write(out / ".f.jpg.fennotra-iiiiiiii", "someone's data");
    abandon({out, ".g.jpg.fennotra-jjjjjjjj", "", false}); // claimed by two records
    abandon({out, ".g.jpg.fennotra-jjjjjjjj", "", false});
    ASSERT_TRUE(fsys::exists(out / ".e.jpg.fennotra-hhhhhhhh"));

    EXPECT_TRUE(cleanUp().ok);
    EXPECT_FALSE(fsys::exists(out / ".e.jpg.fennotra-hhhhhhhh"));
    EXPECT_EQ(testing::readBytes(out / ".f.jpg.fennotra-iiiiiiii"), "someone's data");
    EXPECT_TRUE(fsys::exists(out / ".g.jpg.fennotra-jjjjjjjj"));
}
#endif

TEST_F(Journal, actsOnlyOnTheFolderItIsGivenWhateverItsSpelling) {
    const fsys::path other = tree.mkdir("other");
    abandon({other, ".d.jpg.fennotra-ffffffff", ""});
    EXPECT_TRUE(cleanUp().ok);
    EXPECT_TRUE(fsys::exists(other / ".d.jpg.fennotra-ffffffff"));
    EXPECT_EQ(records(), 1u);

    EXPECT_TRUE(cleanUpAbandoned(testing::u16(out / ".." / "other" / "")).ok);
    EXPECT_FALSE(fsys::exists(other / ".d.jpg.fennotra-ffffffff"));
    EXPECT_EQ(records(), 0u);
}

TEST_F(Journal, failsOnlyWhenTheFolderCannotBeOpened) {
    EXPECT_TRUE(cleanUp().ok); // no journal yet
    EXPECT_FALSE(cleanUpAbandoned(testing::u16(tree.path("missing"))).ok);
}

// A record believed could have any file removed: one that the user alone
// could not have written, or that names a file of no form a copy makes,
// removes nothing. Each row but the first changes or replaces a record that
// would be cleaned up.
struct Scene {
    fsys::path root, out, journal;
};

struct Distrusted {
    const char* what;
    // Makes the scene and gives the files the clean-up must leave, or, for
    // the one believed record, remove.
    std::vector<fsys::path> (*plant)(const Scene&);
    bool believed = false;
};

void PrintTo(const Distrusted& row, std::ostream* out) {
    *out << row.what;
}

class DistrustedRecord : public Journal, public ::testing::WithParamInterface<Distrusted> {};

std::vector<fsys::path> abandonedCopy(const Scene& scene) {
    abandon({scene.out, ".p.jpg.fennotra-cccccccc", "p.jpg"});
    return {scene.out / ".p.jpg.fennotra-cccccccc", scene.out / "p.jpg"};
}

// Written as a copy writes it, with the identities the files have now, as
// anyone who may look at them could.
void plantRecord(const Scene& scene, const NativeString& temporary, const fsys::path& victim,
                 const NativeString& placeholder = {}, const fsys::path& empty = {}) {
    fsys::create_directories(scene.journal);
    std::string bytes = headerLines(native(scene.out), temporary) + createdLine(identityOf(victim));
    if (!placeholder.empty())
        bytes += reservingLine(placeholder) + placeholderLine(identityOf(empty));
    write(scene.journal / (std::string(kRecordPrefix) + "planted000000000"), bytes);
}

#ifndef _WIN32
fsys::path onlyRecord(const Scene& scene) {
    return fsys::directory_iterator(scene.journal)->path();
}

constexpr uid_t kNobody = 65534;
#endif

const Distrusted kDistrusted[] = {
    {"a genuine record", abandonedCopy, true},
#ifndef _WIN32
    {"record owned by another user",
     [](const Scene& scene) {
         auto files = abandonedCopy(scene);
         EXPECT_EQ(::chown(onlyRecord(scene).c_str(), kNobody, kNobody), 0);
         return files;
     }},
    {"record its group may write",
     [](const Scene& scene) {
         auto files = abandonedCopy(scene);
         EXPECT_EQ(::chmod(onlyRecord(scene).c_str(), 0620), 0);
         return files;
     }},
    {"record others may write",
     [](const Scene& scene) {
         auto files = abandonedCopy(scene);
         EXPECT_EQ(::chmod(onlyRecord(scene).c_str(), 0602), 0);
         return files;
     }},
    {"journal folder owned by another user",
     [](const Scene& scene) {
         auto files = abandonedCopy(scene);
         EXPECT_EQ(::chown(scene.journal.c_str(), kNobody, kNobody), 0);
         return files;
     }},
    {"journal folder its group may write",
     [](const Scene& scene) {
         auto files = abandonedCopy(scene);
         EXPECT_EQ(::chmod(scene.journal.c_str(), 0770), 0);
         return files;
     }},
    {"journal folder others may write",
     [](const Scene& scene) {
         auto files = abandonedCopy(scene);
         EXPECT_EQ(::chmod(scene.journal.c_str(), 0703), 0);
         return files;
     }},
#endif
    {"temporary outside the folder",
     [](const Scene& scene) {
         write(scene.root / "secret.conf", "key");
         plantRecord(scene, ascii("../secret.conf"), scene.root / "secret.conf");
         return std::vector{scene.root / "secret.conf"};
     }},
    {"temporary under a picture's name",
     [](const Scene& scene) {
         write(scene.out / "user.jpg", "a photo");
         plantRecord(scene, ascii("user.jpg"), scene.out / "user.jpg");
         return std::vector{scene.out / "user.jpg"};
     }},
    {"temporary cut short by a NUL to a user's hidden file",
     [](const Scene& scene) {
         write(scene.out / ".user.jpg", "settings");
         plantRecord(scene, ascii(std::string_view(".user.jpg\0.fennotra-abcdefgh", 28)),
                     scene.out / ".user.jpg");
         return std::vector{scene.out / ".user.jpg"};
     }},
    {"placeholder the temporary was not made for",
     [](const Scene& scene) {
         write(scene.out / ".p.jpg.fennotra-abcdefgh", "part");
         write(scene.out / "user.jpg", "");
         plantRecord(scene, ascii(".p.jpg.fennotra-abcdefgh"),
                     scene.out / ".p.jpg.fennotra-abcdefgh", ascii("user.jpg"),
                     scene.out / "user.jpg");
         return std::vector{scene.out / ".p.jpg.fennotra-abcdefgh", scene.out / "user.jpg"};
     }},
    {"placeholder leaving the folder past what the temporary keeps of it",
     [](const Scene& scene) {
         const std::string kept(32, 'a');
         fsys::create_directory(scene.out / kept);
         write(scene.root / "empty.conf", "");
         write(scene.out / ("." + kept + ".fennotra-abcdefgh"), "part");
         plantRecord(scene, ascii("." + kept + ".fennotra-abcdefgh"),
                     scene.out / ("." + kept + ".fennotra-abcdefgh"),
                     ascii(kept + "/../../empty.conf"), scene.root / "empty.conf");
         return std::vector{scene.root / "empty.conf"};
     }},
};

TEST_P(DistrustedRecord, removesNothing) {
    const std::vector<fsys::path> files = GetParam().plant({tree.root(), out, journal()});
    EXPECT_TRUE(cleanUp().ok);
    for (const auto& file : files)
        EXPECT_EQ(fsys::exists(fsys::symlink_status(file)), !GetParam().believed) << file;
}

INSTANTIATE_TEST_SUITE_P(Planted, DistrustedRecord, ::testing::ValuesIn(kDistrusted),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

#ifndef _WIN32
// A record in a folder the clean-up would not believe could never undo what
// its copy made; none is written there.
TEST_F(Journal, writesNoRecordWhereNoneWouldBeBelieved) {
    ASSERT_TRUE(Record::begin(native(out), ascii(".a.jpg.fennotra-aaaaaaaa")));
    ASSERT_EQ(::chmod(journal().c_str(), 0770), 0);
    EXPECT_FALSE(Record::begin(native(out), ascii(".a.jpg.fennotra-bbbbbbbb")));
    ASSERT_EQ(::chmod(journal().c_str(), 0700), 0);
    ASSERT_EQ(::chown(journal().c_str(), kNobody, kNobody), 0);
    EXPECT_FALSE(Record::begin(native(out), ascii(".a.jpg.fennotra-cccccccc")));
}
#endif

} // namespace
} // namespace fennotra::fs::journal
