// What a run needs from whoever drives it: the entries, the lines, the
// progress bar and a way to wait. It asks no questions: the driver asks
// them before the run and tells the outcome after it. Every call but wake()
// comes on the driver's own thread; the file operations run on worker threads
// and never call here.
#pragma once

#include "runs/entry_result.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace fennotra::runs {

// The progress bar's range and position as the runs see them: the minimum is
// 0 and the position is kept within the range. Every host keeps one and shows
// it in its own way.
class ProgressRange {
public:
    std::size_t maximum() const { return maximum_; }
    std::size_t position() const { return position_; }
    void setMaximum(std::size_t maximum) {
        maximum_ = maximum;
        position_ = std::min(position_, maximum_);
    }
    void setPosition(std::size_t position) { position_ = std::min(position, maximum_); }

private:
    std::size_t maximum_ = 100; // a fresh bar runs from 0 to 100
    std::size_t position_ = 0;
};

class Host {
public:
    virtual ~Host() = default;

    // The entry list. The count is asked again each time it is needed.
    virtual std::size_t entryCount() = 0;
    virtual std::u16string entry(std::size_t index) = 0;
    // The entry's line becomes its result's (resultLine()); keeps the row's
    // position and the current selection.
    virtual void replaceEntry(std::size_t index, EntryResult result) = 0;

    // The progress bar: minimum 0; the bar keeps its position within range and
    // progressPosition() returns the kept value. A run steps it once per entry
    // from where it stands; its driver sets the range before.
    virtual void setProgressMaximum(std::size_t maximum) = 0;
    virtual void setProgressPosition(std::size_t position) = 0;
    virtual std::size_t progressPosition() = 0;

    // Handles the driver's pending events; when there are none, waits until
    // one comes or wake() is called. A run calls it while its workers are busy,
    // so the window repaints, scrolls and takes a close request meanwhile.
    virtual void waitForEvents() = 0;
    // Any thread: makes the current or the next waitForEvents() return soon.
    virtual void wake() = 0;
};

} // namespace fennotra::runs
