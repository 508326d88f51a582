// A progress bar drawn on one line of a terminal.
#pragma once

#include "app/batch/platform.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace fennotra::batch {

// "[#####...............]  1234/10000": `width` marks between the brackets.
std::string progressText(std::size_t position, std::size_t maximum, std::size_t width);

class ProgressBar {
public:
    explicit ProgressBar(ConsoleStream& terminal,
                         std::chrono::milliseconds interval = std::chrono::milliseconds(100))
        : terminal_(terminal), interval_(interval) {}

    // Draws at most once an interval (ten times a second), and always the first and the full bar,
    // as wide as the terminal.
    void show(std::size_t position, std::size_t maximum);
    // Takes the bar off its line, so other text can be written there.
    void clear();
    // Takes the bar off for good: the run is over.
    void finish();

private:
    void draw();

    ConsoleStream& terminal_;
    std::chrono::milliseconds interval_;
    std::size_t position_ = 0;
    std::size_t maximum_ = 0;
    std::size_t drawnLength_ = 0;
    bool shown_ = false;   // on the line now
    bool started_ = false; // shown once and not finished
    std::chrono::steady_clock::time_point lastDrawn_{};
};

} // namespace fennotra::batch
