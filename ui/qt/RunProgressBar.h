// ProgressBar1: the runs' progress, in the range the runs give, shown only
// as often as it can be seen to move (ui/shared/bar_pacing.h).
#pragma once

#include "runs/host.h"
#include "ui/shared/bar_pacing.h"

#include <QProgressBar>
#include <cstddef>

namespace fennotra::ui {

class RunProgressBar final : public QProgressBar {
    Q_OBJECT
public:
    explicit RunProgressBar(QWidget* parent = nullptr);

    // The position is kept within the maximum. `duringRun` lets the bar skip
    // moves that come too fast to be seen.
    void setRunMaximum(std::size_t maximum, bool duringRun);
    void setRunPosition(std::size_t position, bool duringRun);
    std::size_t runPosition() const { return range_.position(); }
    // Shows the position now, however recently the bar last moved.
    void showPosition() { display(false); }

private:
    void display(bool duringRun);

    // The range as the runs see it; a fresh bar runs from 0 to 100.
    fennotra::runs::ProgressRange range_;
    BarPacing pacing_;
};

} // namespace fennotra::ui
