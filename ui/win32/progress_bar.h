// ProgressBar1: a run's progress. The run sees a range from 0 to any size;
// the bar keeps the position within it.
#pragma once

#include "runs/host.h"

#include <cstddef>
#include <windows.h>

namespace fennotra::win32 {

class ProgressBar {
public:
    HWND create(HWND parent, HINSTANCE instance);
    void setMaximum(std::size_t maximum);
    void setPosition(std::size_t position);
    std::size_t position() const { return range_.position(); }

private:
    void show();

    HWND hwnd_ = nullptr;
    // A fresh bar runs from 0 to 100.
    runs::ProgressRange range_;
    int shownMaximum_ = -1;
    int shownPosition_ = -1;
};

} // namespace fennotra::win32
