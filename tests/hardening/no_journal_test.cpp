// Without a journal (its folder cannot be made) nothing could later tell a
// killed copy's empty placeholder from a picture. Where publishing needs one
// (exFAT through FUSE) the copy fails and takes no name; elsewhere it copies.
#include "runs/runs.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/hardening/scratch_mount.h"
#include "tests/support/folder_names.h"
#include "tests/support/temp_tree.h"
#include "tests/ui_shared/recording_run_window.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fennotra::testing {
namespace {

constexpr std::size_t kKiB = 1024;

using Mount = std::unique_ptr<ScratchMount> (*)(const std::filesystem::path& image,
                                                const std::filesystem::path& at, std::string&);

// One row of the test: a way to mount the target, the two environment values during the copy, and
// the expected outcome. The failure text also picks the branch of checks, so a null there means
// the picture must arrive whole.
struct Unjournalled {
    const char* name;
    Mount mount;
    const char* stateHome; // nullptr: unset
    const char* home;
    const char16_t* failure; // nullptr: the copy succeeds
};

void PrintTo(const Unjournalled& row, std::ostream* out) {
    *out << row.name;
}

// Sets an environment variable for one test and puts back what it was.
class ScopedVariable {
public:
    // The old value is copied into a string before the change, because setenv may invalidate what
    // getenv returned. The name is kept as a bare pointer and must outlive this object, as the
    // literals used here do.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty optional means the variable did not exist before, so it is removed again, not set
    // to an empty text.
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Fixes the size at 16 MiB, so that the function fits the Mount signature the rows share.
std::unique_ptr<ScratchMount> exfat(const std::filesystem::path& image,
                                    const std::filesystem::path& at, std::string& whyNot) {
    return ScratchMount::exfat(image, at, 16 * kKiB * kKiB, whyNot);
}

// Takes an image path only to fit Mount, as a tmpfs has no image. Its 1 MiB holds the picture of
// 40,961 bytes easily.
std::unique_ptr<ScratchMount> tmpfs(const std::filesystem::path&, const std::filesystem::path& at,
                                    std::string& whyNot) {
    return ScratchMount::tmpfs(at, kKiB * kKiB, whyNot);
}

class NoJournal : public ::testing::TestWithParam<Unjournalled> {};

TEST_P(NoJournal, copiesOnlyWhereNoPlaceholderIsNeeded) {
    const Unjournalled& row = GetParam();
    TempTree tree;
    // 40 * 1024 + 1 = 40,961 bytes, so the last byte falls just past a whole number of KiB.
    const std::string bytes = patternBytes(40 * kKiB + 1);
    const std::u16string source = u16(tree.write("in/p15.jpg", bytes));
    std::string whyNot;
    // Declared after the tree and so destroyed before it: the card is unmounted while its mount
    // folder still belongs to the test.
    const auto target = row.mount(tree.path("card.img"), tree.mkdir("card"), whyNot);
    if (!target)
        GTEST_SKIP() << whyNot;
    SCOPED_TRACE("mounted by " + target->kind());
    const std::u16string folder = u16(target->path());

    RecordingRunWindow host;
    host.entries = {source};
    host.chosenFolder = folder;
    host.answers = {true};
    {
        // Both variables hold only for the click and are put back before the checks, even if it
        // throws.
        const ScopedVariable stateHome("XDG_STATE_HOME", row.stateHome);
        const ScopedVariable home("HOME", row.home);
        host.logic.BitBtn2Click();
    }

    const std::u16string destination = folder + u"/p15.jpg";
    if (row.failure) {
        EXPECT_EQ(host.entries,
                  std::vector<std::u16string>{u"ERROR - can not copy file: " + source + u" to " +
                                              destination + u": " + row.failure});
        // An empty folder shows that the failed copy left neither a placeholder nor a temporary.
        EXPECT_EQ(namesIn(target->path()), std::set<std::string>{});
    } else {
        EXPECT_EQ(host.entries, std::vector<std::u16string>{u"OK - file: " + source +
                                                            u" copied to " + destination});
        EXPECT_TRUE(fileHolds(target->path() / "p15.jpg", bytes));
    }
}

// Nobody can create a folder in /proc, not even root, which the mounts need and which would pass
// over mere permission bits. The second row unsets the state home, so the expected path moves to
// .local/state under HOME. The tmpfs row lacks a journal just the same, yet expects success.
INSTANTIATE_TEST_SUITE_P(
    Targets, NoJournal,
    ::testing::Values(
        Unjournalled{"exFAT", &exfat, "/proc/nonexistent", "/proc/nonexistent",
                     u"No journal could be written in /proc/nonexistent/fennotra to undo an "
                     u"interrupted copy"},
        Unjournalled{"exFATWithoutStateHome", &exfat, nullptr, "/proc/nonexistent",
                     u"No journal could be written in /proc/nonexistent/.local/state/fennotra "
                     u"to undo an interrupted copy"},
        Unjournalled{"tmpfs", &tmpfs, "/proc/nonexistent", "/proc/nonexistent", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fennotra::testing
