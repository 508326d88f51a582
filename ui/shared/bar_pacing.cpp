/*
 * Thins a run's progress positions to those worth repainting, comparing each request with the look
 * last returned rather than the last one asked for, so that small skipped steps add up until one
 * shows.
 */
#include "ui/shared/bar_pacing.h"

#include <algorithm>
#include <climits>

namespace fennotra::ui {

namespace {

int barValue(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

bool atAnEnd(const BarLook& look) {
    return look.position == 0 || look.position == look.maximum;
}

// The filled part of a bar `width` pixels wide ends on the same pixel, and
// neither end is reached or left.
bool looksTheSame(const BarLook& shown, const BarLook& next, int width) {
    if (shown.maximum != next.maximum)
        return false;
    if (shown.position == next.position)
        return true;
    if (atAnEnd(shown) || atAnEnd(next))
        return false;
    // At width 200 and maximum 1000, positions 10 and 14 both end on pixel 2, while 15 reaches 3;
    // long long keeps the product from overflowing.
    const long long pixels = std::max(1, width);
    return shown.position * pixels / shown.maximum == next.position * pixels / next.maximum;
}

} // namespace

std::optional<BarLook> BarPacing::next(std::size_t maximum, std::size_t position, int width,
                                       bool duringRun, Clock::time_point now) {
    const BarLook look =
        maximum == 0 ? BarLook{1, 0} : BarLook{barValue(maximum), barValue(position)};
    if (shown_ && *shown_ == look)
        return std::nullopt;
    if (duringRun && shown_) {
        if (looksTheSame(*shown_, look, width))
            return std::nullopt;
        // An end passes without waiting, since no later call may come to show it.
        if (shown_->maximum == look.maximum && !atAnEnd(look) && now - moved_ < kMoveInterval)
            return std::nullopt;
    }
    shown_ = look;
    moved_ = now;
    return look;
}

} // namespace fennotra::ui
