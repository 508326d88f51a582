// Random orderings, what a run did to its entries on one count of events,
// and the check that it kept the schedule's rules 1, 2 and 4. Shared by the
// schedule's simulated runs and the pool's threaded one.
#pragma once

#include "runs/schedule.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace fennotra::testing {

struct Spans {
    explicit Spans(std::size_t count) : start(count), stepStart(count), end(count) {}
    std::vector<std::size_t> start;     // its operation began (the first time)
    std::vector<std::size_t> stepStart; // its last step began; 0 for none
    std::vector<std::size_t> end;       // it was done
};

// Up to two of six keys, now and then alone, some space on a target that
// holds little.
inline runs::Ordering randomOrdering(std::mt19937& random) {
    runs::Ordering ordering;
    for (unsigned k = random() % 3; k > 0; --k)
        ordering.keys.push_back(std::string(1, static_cast<char>('a' + random() % 6)));
    ordering.alone = random() % 15 == 0;
    ordering.space = random() % 4;
    return ordering;
}

inline bool shareAKey(const runs::Ordering& a, const runs::Ordering& b) {
    return std::any_of(a.keys.begin(), a.keys.end(), [&](const std::string& key) {
        return std::count(b.keys.begin(), b.keys.end(), key) > 0;
    });
}

// Entries that share a key never overlap and keep list order (a last step
// included), an entry alone overlaps nothing, and a last step starts only
// once every earlier entry is done.
inline void expectRulesKept(const std::vector<runs::Ordering>& orderings, const Spans& spans) {
    const auto endedBeforeStart = [&](std::size_t earlier, std::size_t later) {
        return spans.end[earlier] < spans.start[later];
    };
    for (std::size_t j = 0; j < orderings.size(); ++j) {
        for (std::size_t i = 0; i < orderings.size(); ++i) {
            if (i == j)
                continue;
            if (i < j && shareAKey(orderings[i], orderings[j])) {
                EXPECT_TRUE(endedBeforeStart(i, j)) << i << " before " << j;
            }
            if (orderings[j].alone) {
                EXPECT_TRUE(endedBeforeStart(i, j) || endedBeforeStart(j, i))
                    << j << " alone, " << i << " overlapped";
            }
            if (i < j && spans.stepStart[j] > 0) {
                EXPECT_LT(spans.end[i], spans.stepStart[j]) << j << "'s turn before " << i << " ended";
            }
        }
    }
}

} // namespace fennotra::testing
