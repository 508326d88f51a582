// Copies onto a memory card killed at random moments. FAT and exFAT through
// FUSE can publish a copy only through an empty placeholder under its final
// name, so a kill can leave one there; the next run must recognise it as its
// own (by the journal) and copy that file anew, and leave nothing else behind.
#include "fs/fs.h"
#include "fs/posix_copy_strategy.h"
#include "runs/runs.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/hardening/scratch_mount.h"
#include "tests/support/temp_tree.h"
#include "tests/ui_shared/recording_run_window.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fennotra::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kKiB = 1024;
constexpr int kFiles = 12;
constexpr int kKills = 25;

struct Card {
    const char* name;
    std::unique_ptr<ScratchMount> (*mount)(const std::filesystem::path&,
                                           const std::filesystem::path&, std::size_t, std::string&);
};

void PrintTo(const Card& card, std::ostream* out) {
    *out << card.name;
}

class KilledOnACard : public ::testing::TestWithParam<Card> {
protected:
    void SetUp() override {
        // One empty picture: its complete copy is as empty as a placeholder.
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "p" + std::to_string(i) + ".jpg";
            const std::size_t size = i == 0 ? 0 : ((i * 7) % 12 + 1) * 8 * kKiB + i;
            names.push_back(name);
            bytes.push_back(patternBytes(size));
            sources.push_back(u16(tree.write("in/" + name, bytes.back())));
        }
        std::string whyNot;
        card =
            GetParam().mount(tree.path("card.img"), tree.mkdir("card"), 64 * kKiB * kKiB, whyNot);
        if (!card)
            GTEST_SKIP() << whyNot;
        folder = card->path() / "photos";
        std::filesystem::create_directory(folder);
    }

    // A copy of the list in a child, as a run does it: the clean-up first, then
    // each file in turn. It tells the pipe 'p' before it publishes a file and
    // 'd' when that copy is done.
    pid_t startCopy(int& events) const {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            const auto tell = [&](char c) { (void)!::write(pipe[1], &c, 1); };
            fs::removeAbandonedTemporaries(u16(folder));
            fs::posix::CopyOptions options;
            options.beforePublish = [&] { tell('p'); };
            for (int i = 0; i < kFiles; ++i) {
                fs::posix::copyNoOverwrite(sources[i], u16(folder / names[i]), options);
                tell('d');
            }
            ::_exit(0);
        }
        ::close(pipe[1]);
        events = pipe[0];
        return child;
    }

    // Waits for the child's `count`-th event `which`; false when it ended first.
    static bool waitFor(int events, char which, int count, Clock::time_point* at = nullptr) {
        for (char c; count > 0;) {
            const ssize_t n = ::read(events, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            if (c == which)
                --count;
            if (at != nullptr)
                *at = Clock::now();
        }
        return true;
    }

    // Polls until `file` exists, for ten seconds at most (the copy may fail).
    static void nameAppears(const std::filesystem::path& file) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        struct stat st {};
        while (::lstat(file.c_str(), &st) != 0 && Clock::now() < deadline) {
        }
    }

    // The final names holding nothing where the picture has bytes.
    std::set<std::string> emptyUnderFinalNames() const {
        std::set<std::string> empty;
        for (int i = 0; i < kFiles; ++i) {
            std::error_code error;
            const auto size = std::filesystem::file_size(folder / names[i], error);
            if (!error && size == 0 && !bytes[i].empty())
                empty.insert(names[i]);
        }
        return empty;
    }

    // Complete copies go, so that the next copy has every file to make again.
    void removeCompleteCopies() const {
        for (int i = 1; i < kFiles; ++i)
            if (std::filesystem::exists(folder / names[i]) &&
                readBytes(folder / names[i]) == bytes[i])
                std::filesystem::remove(folder / names[i]);
    }

    TempTree tree;
    std::vector<std::string> names;
    std::vector<std::string> bytes;
    std::vector<std::u16string> sources;
    std::unique_ptr<ScratchMount> card;
    std::filesystem::path folder;
};

TEST_P(KilledOnACard, aRerunAfterRandomKillsCompletesEveryFileAndLeavesNothingElse) {
    SCOPED_TRACE("mounted by " + card->kind());
    // A copy left to finish shows how long publishing and the data take here,
    // so that the kills fall into both.
    Clock::duration publishing{}, data{};
    {
        int events = -1;
        const pid_t child = startCopy(events);
        ASSERT_GT(child, 0);
        Clock::time_point last = Clock::now();
        for (char c; ::read(events, &c, 1) == 1;) {
            const auto now = Clock::now();
            (c == 'd' ? publishing : data) += now - last;
            last = now;
        }
        ::close(events);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        publishing /= kFiles;
        data /= kFiles;
    }

    std::mt19937 random(std::random_device{}());
    int kills = 0, leftEmpty = 0;
    for (int round = 0; kills < kKills && round < 4 * kKills; ++round) {
        removeCompleteCopies();
        const auto emptyBefore = emptyUnderFinalNames();
        int events = -1;
        const pid_t child = startCopy(events);
        ASSERT_GT(child, 0);
        // Into the data of some file (its temporary), into its publishing, or
        // the moment its name appears (the placeholder, where there is one).
        const int file = std::uniform_int_distribution<int>(1, kFiles - 1)(random);
        const int moment = static_cast<int>(random() % 3);
        const auto span = moment == 0 ? data : publishing;
        const bool reached =
            waitFor(events, moment == 0 ? 'd' : 'p', moment == 0 ? file - 1 : file);
        if (reached && moment == 2)
            nameAppears(folder / names[static_cast<std::size_t>(file)]);
        else if (reached)
            std::this_thread::sleep_for(std::uniform_int_distribution<Clock::rep>(
                                            0, std::max<Clock::rep>(span.count(), 1))(random) *
                                        Clock::duration(1));
        ::kill(child, SIGKILL);
        ::close(events);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!WIFSIGNALED(status))
            continue; // it finished first
        ++kills;
        const auto empty = emptyUnderFinalNames();
        leftEmpty +=
            !std::includes(emptyBefore.begin(), emptyBefore.end(), empty.begin(), empty.end());
    }
    std::cout << "[ measure  ] " << card->kind() << ": " << kills << " kills, " << leftEmpty
              << " left an empty file under a picture's name\n";
    ASSERT_EQ(kills, kKills);

    RecordingRunWindow host;
    host.entries = sources;
    host.chosenFolder = u16(folder);
    host.answers = {true};
    host.logic.BitBtn2Click();

    std::set<std::string> expected(names.begin(), names.end());
    EXPECT_EQ(namesIn(folder), expected); // no temporary, no placeholder
    for (int i = 0; i < kFiles; ++i)
        EXPECT_TRUE(fileHolds(folder / names[i], bytes[i])) << names[i];
}

INSTANTIATE_TEST_SUITE_P(Cards, KilledOnACard,
                         ::testing::Values(Card{"exFAT", &ScratchMount::exfat},
                                           Card{"FAT", &ScratchMount::fat}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fennotra::testing
