#include "app/batch/progress_bar.h"

namespace fennotra::batch {

namespace {

constexpr std::size_t kBarWidth = 40;
constexpr auto kDrawInterval = std::chrono::milliseconds(100);

} // namespace

std::string progressText(std::size_t position, std::size_t maximum, std::size_t width) {
    const std::size_t filled = maximum == 0 ? width : width * position / maximum;
    const std::string count = std::to_string(maximum);
    std::string done = std::to_string(position);
    done.insert(0, count.size() - std::min(count.size(), done.size()), ' ');
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]  " + done + "/" +
           count;
}

void ProgressBar::show(std::size_t position, std::size_t maximum) {
    position_ = position;
    maximum_ = maximum;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && position != maximum && now - lastDrawn_ < kDrawInterval)
        return;
    lastDrawn_ = now;
    draw();
}

void ProgressBar::clear() {
    if (!shown_)
        return;
    // Spaces rather than an escape sequence: every console understands them.
    terminal_.write("\r" + std::string(progressText(position_, maximum_, kBarWidth).size(), ' ') +
                    "\r");
    terminal_.flush();
    shown_ = false;
}

void ProgressBar::redraw() {
    if (started_ && !shown_)
        draw();
}

void ProgressBar::finish() {
    clear();
    started_ = false;
}

void ProgressBar::draw() {
    terminal_.write("\r" + progressText(position_, maximum_, kBarWidth));
    terminal_.flush();
    shown_ = true;
    started_ = true;
}

} // namespace fennotra::batch
