#include "app/batch/progress_bar.h"

namespace fennotra::batch {

namespace {

constexpr std::size_t kBarWidth = 40;
constexpr auto kDrawInterval = std::chrono::milliseconds(100);

} // namespace

std::string progressText(std::size_t position, std::size_t maximum, std::size_t width) {
    const std::size_t filled = maximum == 0 ? width : width * position / maximum;
    const std::string count = std::to_string(maximum);
    const std::string done = std::to_string(position);
    const std::size_t padding = count.size() > done.size() ? count.size() - done.size() : 0;
    std::string text = "[";
    text.append(filled, '#').append(width - filled, '.').append("]  ");
    return text.append(padding, ' ').append(done).append("/").append(count);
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
    const std::size_t length = progressText(position_, maximum_, kBarWidth).size();
    terminal_.write(std::string("\r").append(length, ' ').append("\r"));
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
    terminal_.write(std::string("\r").append(progressText(position_, maximum_, kBarWidth)));
    terminal_.flush();
    shown_ = true;
    started_ = true;
}

} // namespace fennotra::batch
