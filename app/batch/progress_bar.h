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
    explicit ProgressBar(ConsoleStream& terminal) : terminal_(terminal) {}

    // Draws at most ten times a second, and always the first and the full bar.
    void show(std::size_t position, std::size_t maximum);
    // Takes the bar off its line, so other text can be written there.
    void clear();
    // Puts the bar back after clear(), unless it was finished or never shown.
    void redraw();
    // Takes the bar off for good: the run is over.
    void finish();

private:
    void draw();

    ConsoleStream& terminal_;
    std::size_t position_ = 0;
    std::size_t maximum_ = 0;
    bool shown_ = false;   // on the line now
    bool started_ = false; // shown once and not finished
    std::chrono::steady_clock::time_point lastDrawn_{};
};

} // namespace fennotra::batch
