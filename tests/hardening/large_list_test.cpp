// A list of ten million short lines loads; where memory runs out instead, the
// load ends in std::bad_alloc (which the window shows as "Out of memory"), the
// caller's list stays as it was and the process carries on.
#include "listfile/for_tests.h"
#include "listfile/listfile.h"
#include "tests/fs/posix_fixtures.h"
#include "tests/support/temp_tree.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace fennotra::listfile {
namespace {

using testing::TempTree;
using testing::u16;

constexpr std::size_t kLines = 10'000'000;

// Line i is i in seven digits: "0000000" to "9999999".
std::u16string lineText(std::size_t i) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%07zu", i);
    return u16(std::string_view(digits));
}

class LargeList : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tree = new TempTree;
        std::ofstream out(tree->path("list.txt"), std::ios::binary);
        std::string chunk;
        char line[9];
        for (std::size_t i = 0; i < kLines; ++i) {
            std::snprintf(line, sizeof line, "%07zu\n", i);
            chunk.append(line, 8);
            if (chunk.size() >= (std::size_t{1} << 20)) {
                out << chunk;
                chunk.clear();
            }
        }
        out << chunk;
    }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }

    static std::u16string listPath() { return u16(tree->path("list.txt")); }

    static TempTree* tree;
};

TempTree* LargeList::tree = nullptr;

TEST_F(LargeList, loadsTenMillionShortLines) {
    const EntryList entries = loadListFile(listPath());
    ASSERT_EQ(entries.size(), kLines);
    for (const std::size_t i : {std::size_t{0}, kLines / 2 + 7, kLines - 1})
        EXPECT_EQ(entries.at(i), lineText(i));
}

// Only the virtual address space is limited, and only in a child, so the
// test process itself never runs short.
std::size_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST_F(LargeList, runningOutOfMemoryThrowsBadAllocAndKeepsTheList) {
    if (!testing::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so a limit on it "
                        "cannot be set";
    const auto small = tree->write("small.txt", "a.jpg\nb.jpg\n");
    enum Outcome { KeptList, LoadedAll, OtherFailure, ListChanged, StuckAfterwards, NoLimit };
    const int outcome = testing::runInChild([&] {
        // Room for half the file.
        const rlim_t room = addressSpaceInUse() + kLines * 8 / 2;
        const struct rlimit limit = {room, room};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            return NoLimit;
        const std::vector<std::u16string> kept{u"kept.jpg"};
        EntryList list(kept);
        try {
            list = loadListFile(listPath());
            return LoadedAll;
        } catch (const std::bad_alloc&) {
        } catch (...) {
            return OtherFailure;
        }
        if (allEntries(list) != kept)
            return ListChanged;
        // Everything the failed load took is given back: a small list loads.
        if (allEntries(loadListFile(u16(small))) != std::vector<std::u16string>{u"a.jpg", u"b.jpg"})
            return StuckAfterwards;
        return KeptList;
    });
    EXPECT_EQ(outcome, KeptList);
}

} // namespace
} // namespace fennotra::listfile
