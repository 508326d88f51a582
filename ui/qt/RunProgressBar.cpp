#include "ui/qt/RunProgressBar.h"

#include <algorithm>
#include <climits>

namespace fennotra::ui {

namespace {

int barValue(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

// True when the bar would show `value` exactly as it shows its own value now:
// the filled part ends on the same pixel and neither end is reached or left.
bool looksTheSame(const QProgressBar& bar, int value) {
    const int shown = bar.value();
    if (value == shown)
        return true;
    const int low = bar.minimum();
    const int high = bar.maximum();
    if (shown <= low || shown >= high || value <= low || value >= high)
        return false;
    const qint64 range = qint64(high) - low;
    const qint64 width = std::max(1, bar.width());
    return (value - low) * width / range == (shown - low) * width / range;
}

} // namespace

RunProgressBar::RunProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    display(false);
}

void RunProgressBar::setRunMaximum(std::size_t maximum, bool duringRun) {
    range_.setMaximum(maximum);
    display(duringRun);
}

void RunProgressBar::setRunPosition(std::size_t position, bool duringRun) {
    range_.setPosition(position);
    display(duringRun);
}

// A bar with an empty range would show a busy animation; an empty list shows
// an empty bar instead. A run moves the bar once per entry, and the bar works
// out its whole look for every move, even one it cannot show; so it is told
// only of moves of at least one pixel and of reaching either end. Each move
// it shows is repainted at once, which costs far more than copying a small
// file; during a run it therefore moves at most 25 times a second, plus at
// both ends, and leaving the run shows where it stopped.
void RunProgressBar::display(bool duringRun) {
    if (range_.maximum() == 0) {
        setRange(0, 1);
        setValue(0);
        return;
    }
    setRange(0, barValue(range_.maximum()));
    const int value = barValue(range_.position());
    if (looksTheSame(*this, value))
        return;
    constexpr auto kMoveInterval = std::chrono::milliseconds(40);
    const auto now = std::chrono::steady_clock::now();
    const bool atAnEnd = value == 0 || value == maximum();
    if (duringRun && !atAnEnd && now - moved_ < kMoveInterval)
        return;
    setValue(value);
    moved_ = now;
}

} // namespace fennotra::ui
