// Several operations in flight must end exactly as one at a time: generated
// trees with names that collide (in case too), links of every kind, missing
// files, folders, write-protected files and roundabout spellings, run once
// with one worker and once with many, and the result lines and the whole
// tree compared.
#include "fs/fs.h"
#include "runs/entry_steps.h"
#include "runs/pipeline.h"
#include "tests/runs/recording_host.h"
#include "tests/support/temp_tree.h"
#include "text/utf8.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>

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
        std::vector<std::string> paths = {"src/d0/sub.jpg", "src/d0/none.jpg", "out/a.jpg",
                                          "out/A.jpg",      "out/c.jpg",       "src/d1/../d2/a.jpg",
                                          "src/./d0/b.jpg", "src/d2/../d0/c.jpg"};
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
            stdfs::create_hard_link(tree.path(file), tree.path("src/h" + std::to_string(k) + ".jpg"));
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
    for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator();
         ++it) {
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

// The run's own rules and operations, over the pipeline; with several
// workers each operation first waits a random moment, so that the workers
// overtake each other wherever the rules let them.
Outcome run(unsigned seed, bool copy, std::size_t workers) {
    TempTree tree;
    RecordingHost host;
    host.entries = Scenario(seed).build(tree);
    host.bar.setMaximum(host.entries.size());
    const std::u16string target = fs::withTrailingSeparator(u16(tree.path("out")));
    std::atomic<unsigned> turns{seed};
    const auto jitter = [&] {
        if (workers > 1)
            std::this_thread::sleep_for(std::chrono::microseconds(turns.fetch_add(7919) % 300));
    };
    runs::EntryWork work = copy ? runs::copyWork(target) : runs::deleteWork();
    work.operate = [&jitter, operate = work.operate](const std::u16string& entry, runs::Turn& turn) {
        jitter();
        return operate(entry, turn);
    };
    runs::runEntries(host, host.entries.size(), work, workers);

    Outcome outcome{{}, snapshot(tree.root())};
    const std::string root = tree.root().string();
    for (const std::u16string& entry : host.entries) {
        std::string line = text::toUtf8(entry);
        for (std::size_t at; (at = line.find(root)) != std::string::npos;)
            line.replace(at, root.size(), "ROOT");
        outcome.lines.push_back(line);
    }
    return outcome;
}

TEST(RunEquivalence, manyWorkersEndAsOneWorkerDoes) {
#ifdef _WIN32
    constexpr unsigned kSeeds = 10; // every file operation is slow under Wine
#else
    constexpr unsigned kSeeds = 40;
#endif
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        for (const bool copy : {true, false}) {
            SCOPED_TRACE(std::string(copy ? "copy" : "delete") + ", seed " + std::to_string(seed));
            const Outcome alone = run(seed, copy, 1);
            const Outcome together = run(seed, copy, 8);
            EXPECT_EQ(together.lines, alone.lines);
            EXPECT_EQ(together.disk, alone.disk);
        }
    }
}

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
        {u"a.jpg. .", u"a.jpg", true}, // Windows drops trailing dots and spaces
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
