// Which copies a failed flush fails: tables of copies beginning and becoming
// complete around flushes, each with the verdict every copy must get.
#include "fs/flush_ledger.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace fennotra::fs {
namespace {

// One letter a copy: "a" begins to write a's data, "A" a's data is complete;
// "[" a flush begins, "]" it ends well, "!" it ends with EIO, "#" with ENOSPC.
// A good flush that covers everything follows the script.
struct Case {
    const char* what;
    const char* script;
    std::map<char, int> failed; // the copies that fail, with their error; others pass
};

const Case kCases[] = {
    {"a failed flush fails what it covered, not what a good flush covered before",
     "aA[]bB[!cC[]", {{'b', EIO}}},
    {"a copy that became complete while the failed flush ran fails",
     "aAb[B!", {{'a', EIO}, {'b', EIO}}},
    {"a copy still being written when the failed flush ended fails",
     "aAb[!B", {{'a', EIO}, {'b', EIO}}},
    {"a copy begun after the failed flush ended is judged by its own flush",
     "aA[!bB", {{'a', EIO}}},
    {"a copy two failed flushes may have written gets the first one's error",
     "a[#[!A", {{'a', ENOSPC}}},
    {"nothing fails while every flush ends well", "aAb[B]cC[]", {}},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

class FlushLedgerTest : public ::testing::TestWithParam<Case> {};

TEST_P(FlushLedgerTest, failsEveryCopyAFailedFlushMayHaveWritten) {
    SCOPED_TRACE(GetParam().what);
    FlushLedger ledger;
    std::map<char, FlushLedger::Ticket> writing;
    std::map<char, std::uint64_t> turns;
    FlushLedger::Flush flush;
    const auto play = [&](char c) {
        switch (c) {
        case '[': flush = ledger.flushBegins(); return;
        case ']': ledger.flushEnded(flush, 0); return;
        case '!': ledger.flushEnded(flush, EIO); return;
        case '#': ledger.flushEnded(flush, ENOSPC); return;
        default: break;
        }
        const char copy = static_cast<char>(std::tolower(c));
        if (c == copy)
            writing[copy] = ledger.begin();
        else
            turns[copy] = ledger.stage(writing.at(copy));
    };
    for (const char c : std::string(GetParam().script) + "[]")
        play(c);

    for (const auto& [copy, turn] : turns) {
        SCOPED_TRACE(std::string(1, copy));
        ASSERT_TRUE(ledger.covers(turn));
        const auto failed = GetParam().failed.find(copy);
        EXPECT_EQ(ledger.verdict(turn), failed == GetParam().failed.end() ? 0 : failed->second);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, FlushLedgerTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(FlushLedger, aCopyCompleteOnlyWhileAFlushRanWaitsForTheNext) {
    FlushLedger ledger;
    const std::uint64_t a = ledger.stage(ledger.begin());
    const FlushLedger::Ticket b = ledger.begin();
    const FlushLedger::Flush flush = ledger.flushBegins();
    const std::uint64_t bTurn = ledger.stage(b);
    ledger.flushEnded(flush, 0);
    EXPECT_TRUE(ledger.covers(a));
    EXPECT_FALSE(ledger.covers(bTurn));
}

} // namespace
} // namespace fennotra::fs
