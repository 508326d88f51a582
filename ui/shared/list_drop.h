// A list file dropped on the window, in both windows: a drop of one file is
// taken, of several or of something that is no file is not, and none during
// a run. The file loads once the drop is over, as the open dialog's choice
// would, so that a failure box does not hold up the program it came from.
#pragma once

#include "ui/shared/window_logic.h"

#include <optional>
#include <span>
#include <string>

namespace fennotra::ui {

class ListDrop {
public:
    explicit ListDrop(MainWindowLogic& logic) : logic_(logic) {}

    // Whether a drop of `files` would be taken now, for the pointer to show
    // it. A file the toolkit could not name as a local path comes as empty.
    bool accepts(std::span<const std::u16string> files) const;
    // The drop itself: true when it was taken, and the window is to call
    // loadDropped() once the drop is over.
    bool take(std::span<const std::u16string> files);
    // Loads the file the last drop took, if no other load took it already.
    void loadDropped();

private:
    MainWindowLogic& logic_;
    std::optional<std::u16string> dropped_;
};

} // namespace fennotra::ui
