// Several operations in flight must end exactly as one at a time: generated
// trees with names that collide (in case too), links of every kind, missing
// files, folders, write-protected files and roundabout spellings, run once
// one entry after the other and once on many workers, and the result lines
// and the whole tree compared.
#include "fs/fs.h"
#include "runs/copy_work.h"
#include "runs/delete_work.h"
#include "runs/entry_keys.h"
#include "runs/pipeline.h"
#include "tests/runs/recording_host.h"
#include "tests/support/temp_tree.h"
#include "text/utf8.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include "tests/hardening/scratch_mount.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#endif

namespace fennotra::testing {
namespace {

namespace stdfs = std::filesystem;

const char* const kNames[] = {"a.jpg", "A.jpg", "b.jpg", "c.JPG", "c.jpg", "d.jpg"};
const char* const kFolders[] = {"src/d0", "src/d1", "src/d2"};

// The tree and the list of one seed, made the same way under any root.
class Scenario {
public:
    explicit Scenario(unsigned seed) : seed_(seed) {}

    std::vector<std::u16string> build(const TempTree& tree) const {
        std::mt19937 random(seed_);
        const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        const auto pick = [&](const auto& items) { return items[random() % std::size(items)]; };
        std::vector<std::string> files;
        for (const char* folder : kFolders) {
            tree.mkdir(folder);
            for (const char* name : kNames) {
                const std::string file = std::string(folder) + "/" + name;
                if (!chance(60))
                    continue;
                tree.write(file, file);
                files.push_back(file);
                if (chance(20))
                    stdfs::permissions(tree.path(file), stdfs::perms::owner_read |
                                                            stdfs::perms::group_read |
                                                            stdfs::perms::others_read);
            }
        }
        tree.mkdir("src/d0/sub.jpg");
        tree.mkdir("out");
        if (chance(50))
            tree.write("out/b.jpg", "already there");
        std::vector<std::string> paths = {
            "src/d0/sub.jpg", "src/d0/none.jpg",    "out/a.jpg",      "out/A.jpg",
            "out/c.jpg",      "src/d1/../d2/a.jpg", "src/./d0/b.jpg", "src/d2/../d0/c.jpg"};
        for (const char* folder : kFolders)
            for (const char* name : kNames)
                paths.push_back(std::string(folder) + "/" + name);
#ifndef _WIN32
        addLinks(tree, files, paths, random);
#endif
        std::vector<std::u16string> entries;
        const std::size_t count = 20 + random() % 20;
        for (std::size_t i = 0; i < count; ++i) {
            if (!entries.empty() && chance(15))
                entries.push_back(entries[random() % entries.size()]);
            else if (chance(3))
                entries.push_back(u"");
            else
                entries.push_back(u16(tree.path(pick(paths))));
        }
        return entries;
    }

private:
#ifndef _WIN32
    // Links to files, to a folder, to nothing, into the target folder (made
    // there only by the copy), and hard links.
    static void addLinks(const TempTree& tree, const std::vector<std::string>& files,
                         std::vector<std::string>& paths, std::mt19937& random) {
        const auto link = [&](const std::string& at, const stdfs::path& to) {
            stdfs::create_symlink(to, tree.path(at));
            paths.push_back(at);
        };
        for (int k = 0; k < 3 && !files.empty(); ++k) {
            const std::string& file = files[random() % files.size()];
            link("src/l" + std::to_string(k) + ".jpg", stdfs::path("..") / file);
            stdfs::create_hard_link(tree.path(file),
                                    tree.path("src/h" + std::to_string(k) + ".jpg"));
            paths.push_back("src/h" + std::to_string(k) + ".jpg");
        }
        link("src/chain.jpg", "l0.jpg");
        link("src/dangling.jpg", "nothing.jpg");
        link("src/intoOut.jpg", "../out/a.jpg");
        link("src/intoOut2.jpg", "../out/c.JPG");
        stdfs::create_directory_symlink("d0", tree.path("src/dirlink"));
        paths.insert(paths.end(), {"src/dirlink", "src/dirlink/a.jpg", "src/dirlink/../d1/b.jpg"});
    }
#endif

    unsigned seed_;
};

// Every name under the root with what it is: a file's bytes and whether it
// may be written, a link's target, or a folder.
std::map<std::string, std::string> snapshot(const stdfs::path& root) {
    std::map<std::string, std::string> state;
    for (auto it = stdfs::recursive_directory_iterator(root);
         it != stdfs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        const stdfs::file_status status = it->symlink_status();
        if (stdfs::is_symlink(status))
            state[name] = "link to " + stdfs::read_symlink(it->path()).generic_string();
        else if (stdfs::is_directory(status))
            state[name] = "folder";
        else
            state[name] = readBytes(it->path()) +
                          ((status.permissions() & stdfs::perms::owner_write) != stdfs::perms::none
                               ? " (writable)"
                               : " (protected)");
    }
    return state;
}

struct Outcome {
    std::vector<std::string> lines; // with the root spelled ROOT
    std::map<std::string, std::string> disk;
};

// What the run on many workers may open: only so many descriptors (besides
// the engine's reserve), and where given a reach the engine takes as it
// stands, as if another program took descriptors after the run began.
struct Limits {
    std::optional<std::size_t> descriptors;
    std::optional<runs::Reach> reach;
    std::atomic<std::size_t>* shortages = nullptr; // counts the operations that ran short
};

#ifndef _WIN32
// Lowers the process's soft limit of open files for as long as it lives, so
// that exactly `free` descriptors are left besides the engine's reserve.
class FewDescriptors {
public:
    explicit FewDescriptors(std::size_t free) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        int fd = 0;
        for (std::size_t wanted = free + runs::kDescriptorReserve; wanted > 0; ++fd)
            if (::fcntl(fd, F_GETFD) == -1)
                --wanted;
        lowered.rlim_cur = static_cast<rlim_t>(fd);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        EXPECT_EQ(runs::freeDescriptors(), free);
    }
    ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    FewDescriptors(const FewDescriptors&) = delete;
    FewDescriptors& operator=(const FewDescriptors&) = delete;

private:
    rlimit saved_{};
};
#endif

// The run's own rules and operations, over the pipeline; with several
// workers each operation first waits a random moment, so that the workers
// overtake each other wherever the rules let them. With no workers, the
// operations one after the other without the pipeline: what a run must give.
std::vector<std::string> runOver(const TempTree& tree, std::vector<std::u16string> entries,
                                 unsigned seed, const std::u16string& target, bool copy,
                                 std::size_t workers, const Limits& limits = {}) {
    RecordingHost host;
    host.entries = std::move(entries);
    host.bar.setMaximum(host.entries.size());
    std::atomic<unsigned> turns{seed};
    const auto jitter = [&] {
        if (workers > 1)
            std::this_thread::sleep_for(std::chrono::microseconds(turns.fetch_add(7919) % 300));
    };
    runs::EntryWork work = copy ? runs::copyWork(target) : runs::deleteWork();
    work.operate = [&jitter, &limits, operate = work.operate](std::size_t index,
                                                              const std::u16string& entry) {
        jitter();
        runs::Outcome outcome = operate(index, entry);
        if (limits.shortages && outcome.shortOfDescriptors)
            ++*limits.shortages;
        return outcome;
    };
    if (workers == 0) {
        for (std::size_t i = 0; i < host.entries.size(); ++i) {
            std::u16string& entry = host.entries[i];
            runs::Outcome outcome = work.operate(i, entry);
            entry =
                runs::resultLine(outcome.last ? outcome.last->run() : std::move(outcome.result));
        }
    } else {
#ifndef _WIN32
        std::optional<FewDescriptors> few;
        if (limits.descriptors)
            few.emplace(*limits.descriptors);
#endif
        if (limits.reach)
            runs::runEntries(host, host.entries.size(), work, *limits.reach);
        else
            runs::runEntries(host, host.entries.size(), work, workers);
    }

    std::vector<std::string> lines;
    const std::string root = tree.root().string();
    for (const std::u16string& entry : host.entries) {
        std::string line = text::toUtf8(entry);
        for (std::size_t at; (at = line.find(root)) != std::string::npos;)
            line.replace(at, root.size(), "ROOT");
        lines.push_back(line);
    }
    return lines;
}

using Build = std::function<std::vector<std::u16string>(const TempTree&, unsigned seed)>;

std::vector<std::u16string> scenario(const TempTree& tree, unsigned seed) {
    return Scenario(seed).build(tree);
}

Outcome run(unsigned seed, bool copy, std::size_t workers, const Limits& limits = {},
            const Build& build = scenario) {
    TempTree tree;
    std::vector<std::u16string> entries = build(tree, seed);
    tree.mkdir("out");
    const std::u16string target = fs::withTrailingSeparator(u16(tree.path("out")));
    std::vector<std::string> lines =
        runOver(tree, std::move(entries), seed, target, copy, workers, limits);
    return {std::move(lines), snapshot(tree.root())};
}

TEST(RunEquivalence, manyWorkersEndAsOneAfterTheOther) {
#ifdef _WIN32
    constexpr unsigned kSeeds = 10; // every file operation is slow under Wine
#else
    constexpr unsigned kSeeds = 40;
#endif
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        for (const bool copy : {true, false}) {
            SCOPED_TRACE(std::string(copy ? "copy" : "delete") + ", seed " + std::to_string(seed));
            const Outcome alone = run(seed, copy, 0);
            const Outcome together = run(seed, copy, 8);
            EXPECT_EQ(together.lines, alone.lines);
            EXPECT_EQ(together.disk, alone.disk);
        }
    }
}

#ifndef _WIN32
// A hundred pictures from two folders, a few of them under the same name.
std::vector<std::u16string> manyPictures(const TempTree& tree, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::u16string> entries;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "p" + std::to_string(random() % 90) + ".jpg";
        const std::string file = (i % 2 ? "src/a/" : "src/b/") + name;
        entries.push_back(u16(tree.write(file, file)));
    }
    return entries;
}

// Copies with few descriptors left end as one after the other: the run fits
// its workers and distance to them, down to one worker, so that none runs
// short; and where it was told of more than there are, the copies that ran
// short run again alone.
TEST(RunEquivalence, fewDescriptorsEndAsOneAfterTheOther) {
    const struct {
        const char* name;
        std::size_t descriptors; // besides the engine's reserve
        std::optional<runs::Reach> reach;
    } cases[] = {
        {"room for one worker", 6, std::nullopt},
        {"room for a few", 30, std::nullopt},
        {"told of more than there are", 0, runs::Reach{8, 64}},
    };
    for (const auto& c : cases) {
        std::atomic<std::size_t> shortages{0};
        for (const Build& build : {Build(scenario), Build(manyPictures)}) {
            for (unsigned seed = 1; seed <= 5; ++seed) {
                SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
                const Outcome alone = run(seed, true, 0, {}, build);
                const Outcome together =
                    run(seed, true, 8, {c.descriptors, c.reach, &shortages}, build);
                EXPECT_EQ(together.lines, alone.lines);
                EXPECT_EQ(together.disk, alone.disk);
            }
        }
        if (!c.reach) {
            EXPECT_EQ(shortages, 0u) << "the run went beyond the descriptors it found";
        }
    }
}

// ---- On the disks pictures are copied to -----------------------------------

// A folder's names in the order it lists them: on FAT and exFAT the order
// they were made in, which cameras, photo frames and TVs show.
std::vector<std::string> listedOrder(const stdfs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir))
        if (std::string name = e->d_name; name != "." && name != "..")
            names.push_back(name);
    ::closedir(dir);
    return names;
}

std::string utf8(char32_t c) {
    return text::toUtf8(c < 0x10000
                            ? std::u16string(1, static_cast<char16_t>(c))
                            : std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                             static_cast<char16_t>(0xDC00 + (c & 0x3FF))});
}

// Unicode's simple case foldings (statuses C and S), as UTF-8 pairs.
const std::vector<std::pair<std::string, std::string>>& caseFoldings() {
    static const auto pairs = [] {
        std::vector<std::pair<std::string, std::string>> all;
        std::ifstream data(FENNOTRA_CASE_FOLDING);
        for (std::string line; std::getline(data, line);) {
            std::istringstream fields(line.substr(0, line.find('#')));
            std::string code, status, mapping;
            if (std::getline(fields, code, ';') && std::getline(fields, status, ';') &&
                std::getline(fields, mapping, ';') && (status == " C" || status == " S"))
                all.emplace_back(utf8(std::stoul(code, nullptr, 16)),
                                 utf8(std::stoul(mapping, nullptr, 16)));
        }
        return all;
    }();
    return pairs;
}

struct CardOutcome {
    std::vector<std::string> lines;
    std::map<std::string, std::string> disk; // the mounted target
    std::vector<std::string> order;          // its top folder as listed
};

enum class Mount { SmallTmpfs, Exfat };

// A case on a mounted file system: `build` makes the sources and the list,
// with the mount at hand (a copy's target, or the card a delete works on).
struct MountedCase {
    const char* name;
    Mount mount;
    std::size_t bytes;
    bool copy;
    std::function<std::vector<std::u16string>(const TempTree&, const stdfs::path& mounted,
                                              std::mt19937& random)>
        build;
    Limits limits = {}; // of the run on many workers
};

constexpr std::size_t kKiB = 1024;

// A 4 MiB picture somewhere among thirty of about 90 KiB, into a 6.4 MiB
// folder: which of them fit depends on the order.
std::vector<std::u16string> fillingUp(const TempTree& tree, const stdfs::path&,
                                      std::mt19937& random) {
    std::vector<std::u16string> entries;
    const std::size_t large = random() % 31;
    for (std::size_t i = 0; i < 31; ++i) {
        const std::size_t size =
            i == large ? 3800 * kKiB + random() % (400 * kKiB) : 80 * kKiB + random() % (20 * kKiB);
        const std::string name = "src/p" + std::to_string(i) + ".jpg";
        entries.push_back(
            u16(tree.write(name, std::string(size, static_cast<char>('a' + i % 26)))));
    }
    return entries;
}

// Names that differ only in case, in every script Unicode folds: each pair
// once in either order, from two folders, among names that collide with none.
std::vector<std::u16string> casePairs(const TempTree& tree, const stdfs::path&,
                                      std::mt19937& random) {
    const auto& foldings = caseFoldings();
    std::vector<std::u16string> entries;
    for (int i = 0; i < 40; ++i) {
        auto [a, b] = i == 0 ? std::pair<std::string, std::string>{"Ș", "ș"}
                             : foldings[random() % foldings.size()];
        if (random() % 2)
            std::swap(a, b);
        const std::string tag = std::to_string(i);
        entries.push_back(u16(tree.write("src/a/" + a + tag + ".jpg", "first " + tag)));
        entries.push_back(u16(tree.write("src/b/" + b + tag + ".jpg", "second " + tag)));
        if (random() % 3 == 0)
            entries.push_back(u16(tree.write("src/c/plain" + tag + ".jpg", "plain " + tag)));
    }
    return entries;
}

// Files on the card, each listed under one or two spellings of its name;
// the card takes both for one file, FUSE gives each its own inode number.
std::vector<std::u16string> twoSpellings(const TempTree&, const stdfs::path& card,
                                         std::mt19937& random) {
    const auto& foldings = caseFoldings();
    std::vector<std::u16string> entries;
    for (int i = 0; i < 25; ++i) {
        const auto& [upper, lower] = foldings[random() % foldings.size()];
        const std::string tag = std::to_string(i);
        const std::string name = "IMG_" + tag + upper + ".JPG";
        std::ofstream(card / stdfs::path(std::u8string(name.begin(), name.end()))) << tag;
        const std::string other = "img_" + tag + lower + ".jpg";
        for (const std::string& spelling : {name, other})
            if (random() % 3 != 0)
                entries.push_back(
                    u16((card / stdfs::path(std::u8string(spelling.begin(), spelling.end())))));
    }
    std::shuffle(entries.begin(), entries.end(), random);
    return entries;
}

CardOutcome runMounted(const MountedCase& c, unsigned seed, std::size_t workers,
                       std::string& whyNot) {
    TempTree tree;
    const stdfs::path at = tree.mkdir("mounted");
    const std::unique_ptr<ScratchMount> mounted =
        c.mount == Mount::SmallTmpfs
            ? ScratchMount::tmpfs(at, c.bytes, whyNot)
            : ScratchMount::exfat(tree.root() / "card.img", at, c.bytes, whyNot);
    if (!mounted)
        return {};
    std::mt19937 random(seed);
    std::vector<std::u16string> entries = c.build(tree, at, random);
    CardOutcome outcome;
    outcome.lines = runOver(tree, std::move(entries), seed, fs::withTrailingSeparator(u16(at)),
                            c.copy, workers, workers > 0 ? c.limits : Limits{});
    outcome.disk = snapshot(at);
    outcome.order = listedOrder(at);
    return outcome;
}

// A folder that fills up, a card that ignores case in every script (also
// with few descriptors left), a card holding one file under two spellings,
// and the card's listed order: many
// workers end as one after the other, in the lines, the files and the
// folder's order.
TEST(RunEquivalence, onTheDisksPicturesAreCopiedTo) {
    const MountedCase cases[] = {
        {"full folder", Mount::SmallTmpfs, 6400 * kKiB + 512 * kKiB / 5, true, fillingUp},
        {"case pairs on a card", Mount::Exfat, 16 * 1024 * kKiB, true, casePairs},
        {"two spellings on a card", Mount::Exfat, 16 * 1024 * kKiB, false, twoSpellings},
        {"case pairs on a card, few descriptors",
         Mount::Exfat,
         16 * 1024 * kKiB,
         true,
         casePairs,
         {30, std::nullopt}},
    };
    for (const MountedCase& c : cases) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            std::string whyNot;
            const CardOutcome alone = runMounted(c, seed, 0, whyNot);
            if (!whyNot.empty())
                GTEST_SKIP() << whyNot;
            const CardOutcome together = runMounted(c, seed, 8, whyNot);
            EXPECT_EQ(together.lines, alone.lines);
            EXPECT_EQ(together.disk, alone.disk);
            EXPECT_EQ(together.order, alone.order)
                << "the card lists the pictures in another order";
        }
    }
}
#endif

// On a memory card or on Windows these pairs name one file, so their copies
// must keep their order; names that differ otherwise may overlap.
TEST(ComparableName, equalWhereACaseInsensitiveFileSystemSeesOneName) {
    const struct {
        std::u16string a, b;
        bool same;
    } cases[] = {
        {u"IMG_0001.JPG", u"img_0001.jpg", true},
        {u"Åre ÄÖ.jpg", u"åre äö.JPG", true},
        {u"ŸŽŁ.jpg", u"ÿžł.jpg", true},
        {u"ΣΟΦΙΑ.jpg", u"σοφια.jpg", true},
        {u"ΣΟΦΙΑς.jpg", u"ΣΟΦΙΑΣ.jpg", true},
        {u"ЖУК.jpg", u"жук.jpg", true},
        {u"ЁЖ.jpg", u"ёж.jpg", true},
        {u"ſ.jpg", u"S.jpg", true},
        {u"ı.jpg", u"I.jpg", true},
        {u"Ștefan.jpg", u"ștefan.jpg", true},
        {u"Ạ Ա Ӂ Ḁ Ⓐ Ⅰ Ⴀ Ϙ Ǎ Ѡ Ԁ.jpg", u"ạ ա ӂ ḁ ⓐ ⅰ ⴀ ϙ ǎ ѡ ԁ.jpg", true},
        {u"\xD801\xDC00.jpg", u"\xD801\xDC28.jpg", true}, // Deseret, beyond 16 bits
        {u"a.jpg. .", u"a.jpg", true},                    // Windows drops trailing dots and spaces
        {u"a.jpg", u"b.jpg", false},
        {u"a.jpg", u"a.jpeg", false},
        {u"ä.jpg", u"a.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::toUtf8(c.a) + " / " + text::toUtf8(c.b));
        EXPECT_EQ(runs::comparableName(c.a) == runs::comparableName(c.b), c.same);
    }
}

} // namespace
} // namespace fennotra::testing
