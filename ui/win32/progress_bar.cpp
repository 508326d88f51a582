// ProgressBar1: the bar control and the range the runs see.
#include "ui/win32/progress_bar.h"

#include "ui/win32/control_ids.h"

#include <algorithm>
#include <climits>
#include <commctrl.h>

namespace fennotra::win32 {

namespace {

int barValue(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

} // namespace

HWND ProgressBar::create(HWND parent, HINSTANCE instance) {
    hwnd_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 0, 0, 0,
                            parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressBar1)),
                            instance, nullptr);
    show();
    return hwnd_;
}

void ProgressBar::setMaximum(std::size_t maximum) {
    range_.setMaximum(maximum);
    show();
}

void ProgressBar::setPosition(std::size_t position) {
    range_.setPosition(position);
    show();
}

// An empty range shows an empty bar. The control is told only of changes:
// each one repaints it.
void ProgressBar::show() {
    const int maximum = range_.maximum() == 0 ? 1 : barValue(range_.maximum());
    const int position = range_.maximum() == 0 ? 0 : barValue(range_.position());
    if (maximum != shownMaximum_)
        SendMessageW(hwnd_, PBM_SETRANGE32, 0, maximum);
    if (position != shownPosition_ || maximum != shownMaximum_)
        SendMessageW(hwnd_, PBM_SETPOS, position, 0);
    shownMaximum_ = maximum;
    shownPosition_ = position;
}

} // namespace fennotra::win32
