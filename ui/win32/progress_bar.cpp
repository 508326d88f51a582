// ProgressBar1: the bar control and the range the runs see.
#include "ui/win32/progress_bar.h"

#include "ui/win32/control_ids.h"

#include <commctrl.h>

namespace fennotra::win32 {

HWND ProgressBar::create(HWND parent, HINSTANCE instance) {
    hwnd_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 0, 0, 0,
                            parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressBar1)),
                            instance, nullptr);
    // Sends the starting range and position at once, since shownMaximum_ begins at -1.
    show(false);
    return hwnd_;
}

void ProgressBar::setMaximum(std::size_t maximum, bool duringRun) {
    range_.setMaximum(maximum);
    show(duringRun);
}

void ProgressBar::setPosition(std::size_t position, bool duringRun) {
    range_.setPosition(position);
    show(duringRun);
}

// Each message the control is sent repaints it.
void ProgressBar::show(bool duringRun) {
    RECT client{};
    // Read afresh on each call because the control is created with no size and the parent may
    // resize it later.
    GetClientRect(hwnd_, &client);
    const std::optional<ui::BarLook> look = pacing_.next(
        range_.maximum(), range_.position(), client.right, duringRun, ui::BarPacing::Clock::now());
    // A skipped move loses nothing: range_ already holds the new values, so a later show() works
    // from them.
    if (!look)
        return;
    // The range goes before the position, which the control clamps to its current range: moving to
    // 300 of 500 while the range still ended at 100 would stop at 100.
    if (look->maximum != shownMaximum_)
        SendMessageW(hwnd_, PBM_SETRANGE32, 0, look->maximum);
    SendMessageW(hwnd_, PBM_SETPOS, look->position, 0);
    shownMaximum_ = look->maximum;
}

} // namespace fennotra::win32
