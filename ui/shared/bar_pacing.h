// How often the progress bar moves, in both windows. A run steps the bar once
// per entry, and each move a bar shows is repainted at once, which costs more
// than copying a small file. So during a run the bar is told only of moves it
// can show (the filled part ends on another pixel, or reaches or leaves
// either end) and at most every 40 ms, but of reaching either end and of a
// new range at once. Outside a run every change shows at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace fennotra::ui {

// What the bar control shows: a range from 0 and a position in it.
struct BarLook {
    int maximum = 0;
    int position = 0;
    bool operator==(const BarLook&) const = default;
};

class BarPacing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kMoveInterval = std::chrono::milliseconds(40);

    // What a bar `width` pixels wide is to show now for the runs' range (a
    // position within it), or nothing where it is best left as it is. An
    // empty range shows an empty bar rather than a busy one; a range past
    // what the control counts is cut to it.
    std::optional<BarLook> next(std::size_t maximum, std::size_t position, int width,
                                bool duringRun, Clock::time_point now);

private:
    std::optional<BarLook> shown_;
    Clock::time_point moved_{};
};

} // namespace fennotra::ui
