// Where each line of a loaded list starts, in 32 bits a line: an offset past
// 4 GiB takes its high part from a short list of the lines where that part
// changes, so that a list of short lines stays small.
#pragma once

#include "fs/block.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace fennotra::listfile {

class LineStarts {
public:
    // Offsets never decrease. Throws std::bad_alloc, keeping what was held.
    void push_back(std::uint64_t offset);
    std::uint64_t operator[](std::size_t index) const;
    std::size_t size() const { return low_.size(); }

private:
    fs::Block<std::uint32_t> low_;
    // (first line, high part) for each line from which the high part changes.
    std::vector<std::pair<std::size_t, std::uint32_t>> highFrom_;
};

} // namespace fennotra::listfile
