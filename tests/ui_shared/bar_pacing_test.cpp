/*
 * Checks when BarPacing tells a progress bar to move and when it keeps quiet. Its next method
 * takes a range, a position, a width, whether a run is going on and a time, and returns the look
 * to show or nothing. What it answers depends on the look and time it last told, so the table
 * starts each case with a fresh object, while the second test drives one object through a whole
 * run. Times are passed in, so nothing here waits.
 */
#include "ui/shared/bar_pacing.h"

#include <climits>
#include <gtest/gtest.h>

namespace fennotra::ui {
namespace {

using std::chrono::milliseconds;
using Clock = BarPacing::Clock;

// From a bar showing `shown` for a moment, the runs' next range and position
// and what the bar is told of it.
TEST(BarPacing, duringARunOnlyMovesThatShowAndNotTooOftenExceptTheEnds) {
    struct Range {
        std::size_t maximum;
        std::size_t position;
    };
    constexpr bool kRun = true;
    constexpr bool kIdle = false;
    constexpr std::size_t kHuge = std::size_t{INT_MAX} * 4;
    const struct {
        const char* what;
        BarLook shown;
        Range next;
        bool duringRun;
        int since; // milliseconds
        std::optional<BarLook> told;
        // With 100 pixels for a range of 1000, a pixel is 10 entries: from 500, position 509 is
        // one short of the next pixel and 510 reaches it.
        int width = 100;
    } cases[] = {
        {"outside a run, at once", {1000, 500}, {1000, 501}, kIdle, 0, BarLook{1000, 501}},
        {"nothing changed", {1000, 500}, {1000, 500}, kIdle, 100, std::nullopt},
        {"less than a pixel", {1000, 500}, {1000, 509}, kRun, 100, std::nullopt},
        {"a pixel, in time", {1000, 500}, {1000, 510}, kRun, 40, BarLook{1000, 510}},
        {"a pixel, too soon", {1000, 500}, {1000, 510}, kRun, 39, std::nullopt},
        {"the end, too soon", {1000, 999}, {1000, 1000}, kRun, 0, BarLook{1000, 1000}},
        {"off the start, too soon", {1000, 0}, {1000, 1}, kRun, 39, std::nullopt},
        {"off the start, in time", {1000, 0}, {1000, 1}, kRun, 40, BarLook{1000, 1}},
        {"a new range, too soon", {1000, 500}, {2000, 500}, kRun, 0, BarLook{2000, 500}},
        {"no width: ends only", {1000, 500}, {1000, 900}, kRun, 100, std::nullopt, 0},
        {"empty range: not busy", {1000, 500}, {0, 0}, kRun, 0, BarLook{1, 0}},
        {"past what it counts", {10, 4}, {kHuge, kHuge - 1}, kIdle, 0, BarLook{INT_MAX, INT_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BarPacing pacing;
        const Clock::time_point start{};
        // Made outside a run, this call is answered at once and sets the look and the time that
        // the second call is measured against.
        ASSERT_EQ(pacing.next(static_cast<std::size_t>(c.shown.maximum),
                              static_cast<std::size_t>(c.shown.position), c.width, kIdle, start),
                  c.shown);
        EXPECT_EQ(pacing.next(c.next.maximum, c.next.position, c.width, c.duringRun,
                              start + milliseconds(c.since)),
                  c.told);
    }
}

// A run of 10000 entries a millisecond apart on a wide bar: the bar moves
// about every 40 ms, counted from the last move it showed, and ends full.
TEST(BarPacing, aFastRunMovesTheBarAtAPaceThatCanBeSeen) {
    BarPacing pacing;
    const Clock::time_point start{};
    ASSERT_TRUE(pacing.next(10000, 0, 1000, false, start));
    int moves = 0;
    std::optional<BarLook> last;
    // The position doubles as the time in milliseconds. A pixel is 10 entries, so one passes every
    // 10 ms and the 40 ms limit sets the pace, giving about 10000 / 40 = 250 moves.
    for (std::size_t position = 1; position <= 10000; ++position) {
        const auto told = pacing.next(10000, position, 1000, true,
                                      start + milliseconds(static_cast<int>(position)));
        if (told) {
            ++moves;
            last = told;
        }
    }
    EXPECT_GE(moves, 10000 / 40);
    EXPECT_LE(moves, 10000 / 40 + 2);
    EXPECT_EQ(last, (BarLook{10000, 10000}));
}

} // namespace
} // namespace fennotra::ui
