#include "ui/qt/RunProgressBar.h"

namespace fennotra::ui {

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

// The bar works out its whole look for every value it is given, even one it
// cannot show; it is given only those the pacing lets through.
void RunProgressBar::display(bool duringRun) {
    const std::optional<BarLook> look = pacing_.next(range_.maximum(), range_.position(), width(),
                                                     duringRun, BarPacing::Clock::now());
    if (!look)
        return;
    setRange(0, look->maximum);
    setValue(look->position);
}

} // namespace fennotra::ui
