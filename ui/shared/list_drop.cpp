/*
 * Holds a single dropped path until the window asks for its loading.
 */
#include "ui/shared/list_drop.h"

#include <utility>

namespace fennotra::ui {

bool ListDrop::accepts(std::span<const std::u16string> files) const {
    return !logic_.busy() && files.size() == 1 && !files.front().empty();
}

bool ListDrop::take(std::span<const std::u16string> files) {
    if (!accepts(files))
        return false;
    dropped_ = files.front();
    return true;
}

void ListDrop::loadDropped() {
    // Emptied before the load, so the path is not loaded again even if loading throws.
    if (std::optional<std::u16string> file = std::exchange(dropped_, std::nullopt))
        logic_.loadListFileAt(*file);
}

} // namespace fennotra::ui
