#include "app/batch/progress_bar.h"

#include <string_view>

namespace fennotra::batch {

namespace {

// A terminal that does not say its width is taken to be this wide.
constexpr std::size_t kDefaultColumns = 80;
constexpr std::size_t kNarrowestBar = 10;

// The marks between the brackets that fill the terminal's line but its last
// column: writing there would wrap the line on some terminals.
std::size_t barWidth(std::size_t columns, std::size_t maximum) {
    const std::size_t digits = std::to_string(maximum).size();
    const std::size_t frame = std::string_view("[]  /").size() + 2 * digits + 1;
    if (columns == 0)
        columns = kDefaultColumns;
    return columns > frame + kNarrowestBar ? columns - frame : kNarrowestBar;
}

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
    // After a clear() the bar waits for its turn too: result lines that come
    // fast must not each bring it back.
    if (started_ && position != maximum && now - lastDrawn_ < interval_)
        return;
    lastDrawn_ = now;
    draw();
}

void ProgressBar::clear() {
    if (!shown_)
        return;
    // Spaces rather than an escape sequence: every console understands them.
    const std::size_t length = drawnLength_;
    terminal_.write(std::string("\r").append(length, ' ').append("\r"));
    terminal_.flush();
    shown_ = false;
}

void ProgressBar::finish() {
    clear();
    started_ = false;
}

void ProgressBar::draw() {
    const std::string text =
        progressText(position_, maximum_, barWidth(terminal_.columns(), maximum_));
    terminal_.write(std::string("\r").append(text));
    drawnLength_ = text.size();
    terminal_.flush();
    shown_ = true;
    started_ = true;
}

} // namespace fennotra::batch
