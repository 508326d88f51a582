/*
 * Appending notes a changed high part before storing the low one; lookup binary-searches those
 * notes for the one governing the index.
 */
#include "listfile/line_starts.h"

#include <algorithm>

namespace fennotra::listfile {

void LineStarts::push_back(std::uint64_t offset) {
    const auto high = static_cast<std::uint32_t>(offset >> 32);
    const std::uint32_t current = highFrom_.empty() ? 0 : highFrom_.back().second;
    if (high != current)
        highFrom_.emplace_back(low_.size(), high);
    try {
        low_.push_back(static_cast<std::uint32_t>(offset));
    } catch (...) {
        // Left in, the pair would name a line that low_ never got.
        if (high != current)
            highFrom_.pop_back();
        throw;
    }
}

std::uint64_t LineStarts::operator[](std::size_t index) const {
    const std::uint64_t low = low_[index];
    if (highFrom_.empty())
        return low;
    const auto after = std::upper_bound(highFrom_.begin(), highFrom_.end(), index,
                                        [](std::size_t i, const auto& from) { return i < from.first; });
    // With highFrom_ holding only (3, 1), index 2 returns here; index 3 gives 1 << 32 | low.
    if (after == highFrom_.begin())
        return low;
    return std::uint64_t{std::prev(after)->second} << 32 | low;
}

} // namespace fennotra::listfile
