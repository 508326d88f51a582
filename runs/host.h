// What a batch run needs from the window. The window implements it; tests fake it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace fennotra::runs {

class Host {
public:
    virtual ~Host() = default;

    // The entry list. The count is asked again each time it is needed.
    virtual std::size_t entryCount() = 0;
    virtual std::u16string entry(std::size_t index) = 0;
    // Keeps the row's position and the current selection.
    virtual void replaceEntry(std::size_t index, std::u16string text) = 0;

    // The progress bar: minimum 0; the bar keeps its position within range and
    // progressPosition() returns the kept value.
    virtual void setProgressMaximum(std::size_t maximum) = 0;
    virtual void setProgressPosition(std::size_t position) = 0;
    virtual std::size_t progressPosition() = 0;

    // Busy state: wait cursor first, then the four buttons disabled in their
    // order; leaving restores the default cursor, then enables them in order.
    virtual void enterBusy() = 0;
    virtual void leaveBusy() = 0;

    // Lets the window handle its pending events (repaint, scroll, close box).
    virtual void processEvents() = 0;

    // The folder chooser; nothing when the user cancels. The path comes as
    // the OS gives it, without a trailing separator except for a root.
    virtual std::optional<std::u16string> chooseFolder() = 0;

    // The confirmation box (question icon, Yes and No, Yes the default).
    // True only for Yes.
    virtual bool confirm(const std::u16string& text, const std::u16string& caption) = 0;

    // The done notice (exclamation icon, OK).
    virtual void notify(const std::u16string& text, const std::u16string& caption) = 0;
};

} // namespace fennotra::runs
