// A copy run's read back: copies found wrong on the medium after the final
// flush become errors and go, while they are still the copy's own files.
#include "fs/fs.h"
#include "runs/runs.h"
#include "runs/verify_work.h"
#include "tests/runs/recording_host.h"
#include "tests/support/error_codes.h"
#include "tests/support/folder_names.h"
#include "tests/support/temp_tree.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <utility>

namespace fennotra::testing {
namespace {

namespace stdfs = std::filesystem;
using runs::EntryResult;
using Entries = std::vector<std::u16string>;

std::u16string differs(const std::u16string& entry, const std::u16string& destination) {
    return runs::resultLine(EntryResult::copyDiffers(entry, destination));
}

std::u16string copied(const std::u16string& entry, const std::u16string& destination) {
    return runs::resultLine(EntryResult::copied(entry, destination));
}

// Where the calls first replace `index`'s line.
std::size_t firstReplaceOf(const RecordingHost& host, std::size_t index) {
    const std::string start = "replace(" + std::to_string(index) + ",";
    return static_cast<std::size_t>(
        std::find_if(host.calls.begin(), host.calls.end(),
                     [&](const std::string& call) { return call.rfind(start, 0) == 0; }) -
        host.calls.begin());
}

// Each copy is changed in its own way once the copies are flushed, before
// they are read back (the second pass's bar starting at 0).
TEST(ReadBackRun, copiesChangedAfterTheFlushAreErrorsAndOnlyTheRunsOwnGo) {
    TempTree tree;
    tree.mkdir("out");
    const std::u16string target = fs::withTrailingSeparator(u16(tree.path("out")));
    const auto out = [&](const char* name) { return tree.path(std::string("out/") + name); };
    RecordingHost host;
    const char* names[] = {"kept.jpg", "flipped.jpg", "cut.jpg", "replaced.jpg"};
    for (const char* name : names)
        host.entries.push_back(u16(tree.write(std::string("in/") + name, std::string(9000, 'p'))));
    host.entries.push_back(u16(tree.path("in/missing.jpg")));
    const Entries sources = host.entries;
    bool changed = false;
    host.onCall = [&](const std::string& call) {
        if (call != "position=0" || std::exchange(changed, true))
            return;
        std::fstream(out("flipped.jpg"), std::ios::in | std::ios::out | std::ios::binary)
            .put('q');
        stdfs::resize_file(out("cut.jpg"), 100);
        // Someone else's file under the name, made while the copy stands.
        std::ofstream(out("other"), std::ios::binary) << "someone else's";
        stdfs::rename(out("other"), out("replaced.jpg"));
    };
    host.bar.setMaximum(host.entries.size());

    runs::copyRun(host, target);

    const auto to = [&](const char* name) { return target + u16(std::string_view(name)); };
    EXPECT_EQ(host.entries,
              (Entries{copied(sources[0], to("kept.jpg")), differs(sources[1], to("flipped.jpg")),
                       differs(sources[2], to("cut.jpg")), differs(sources[3], to("replaced.jpg")),
                       u"ERROR - file not found: " + sources[4]}));
    EXPECT_EQ(namesIn(tree.path("out")), (std::set<std::string>{"kept.jpg", "replaced.jpg"}));
    EXPECT_TRUE(fileHolds(out("replaced.jpg"), "someone else's"));
    // A copy's line waits for its read back; a failure's does not.
    EXPECT_LT(firstReplaceOf(host, 4), firstReplaceOf(host, 0));
    // The bar runs to the end for the copies, then again for the read back.
    const auto second = std::find(host.calls.begin(), host.calls.end(), "position=0");
    ASSERT_NE(second, host.calls.end());
    EXPECT_NE(std::find(host.calls.begin(), second, "position=5"), second);
    const auto lastPosition =
        std::find_if(host.calls.rbegin(), host.calls.rend(),
                     [](const std::string& call) { return call.starts_with("position="); });
    ASSERT_NE(lastPosition, host.calls.rend());
    EXPECT_EQ(*lastPosition, "position=5");
    EXPECT_EQ(host.bar.position(), 5u);
}

// The copies as made, each with its source's digest and no file of its own
// unless given.
std::vector<runs::MadeCopy> madeCopies(std::size_t count, const fs::Digest& digest) {
    std::vector<runs::MadeCopy> copies;
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string name = u"c" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        copies.push_back({i, EntryResult::copied(u"in/" + name, u"out/" + name), {digest, {}, {}}});
    }
    return copies;
}

TEST(ReadBackRun, aCopyThatCannotBeReadBackIsAnErrorWithTheSystemsTextAndStays) {
    TempTree tree;
    const auto file = tree.write("out/c0", "bytes");
    std::vector<runs::MadeCopy> copies = madeCopies(1, {1, 2});
    copies[0].result.destination = u16(file);
    copies[0].proof.identity = fs::identify(u16(file)).name;
    RecordingHost host;
    host.entries = {u"entry"};

    runs::verifyCopies(host, copies, 2, [](const std::u16string&) {
        return fs::ReadBack{fs::Result::failure(kUnreadableError), {}};
    });

    EXPECT_EQ(host.entries[0], u"ERROR - can not copy file: in/c0 to " + u16(file) + u": " +
                                   fs::systemErrorText(kUnreadableError));
    EXPECT_TRUE(stdfs::exists(file));
}

// A check that fails stops the pass: what was checked shows, the rest keep
// the line their copy gave, and the failure travels on.
TEST(ReadBackRun, aFailedCheckStopsThePassAndTheRestKeepTheirLines) {
    const fs::Digest made{1, 2}, other{3, 4};
    const std::vector<runs::MadeCopy> copies = madeCopies(3, made);
    RecordingHost host;
    host.entries.assign(3, u"entry");
    std::atomic<int> lastRead{-1};
    const auto read = [&](const std::u16string& path) {
        lastRead = path.back() - u'0';
        if (path == u"out/c1")
            throw std::runtime_error("no memory left");
        return fs::ReadBack{fs::Result::success(), other};
    };

    EXPECT_THROW(runs::verifyCopies(host, copies, 1, read), std::runtime_error);

    EXPECT_EQ(host.entries, (Entries{differs(u"in/c0", u"out/c0"), copied(u"in/c1", u"out/c1"),
                                     copied(u"in/c2", u"out/c2")}));
    EXPECT_EQ(lastRead, 1);
}

} // namespace
} // namespace fennotra::testing
