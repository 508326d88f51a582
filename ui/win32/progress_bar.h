// ProgressBar1: a run's progress. The run sees a range from 0 to any size;
// the bar keeps the position within it, and moves only as often as it can be
// seen to (ui/shared/bar_pacing.h).
#pragma once

#include "runs/host.h"
#include "ui/shared/bar_pacing.h"

#include <cstddef>
#include <windows.h>

namespace fennotra::win32 {

class ProgressBar {
public:
    HWND create(HWND parent, HINSTANCE instance);
    HWND handle() const { return hwnd_; }
    // `duringRun` lets the bar skip moves that come too fast to be seen.
    void setMaximum(std::size_t maximum, bool duringRun);
    void setPosition(std::size_t position, bool duringRun);
    std::size_t position() const { return range_.position(); }
    // Shows the position now, however recently the bar last moved.
    void showPosition() { show(false); }

private:
    void show(bool duringRun);

    HWND hwnd_ = nullptr;
    // A fresh bar runs from 0 to 100.
    runs::ProgressRange range_;
    ui::BarPacing pacing_;
    int shownMaximum_ = -1;
};

} // namespace fennotra::win32
