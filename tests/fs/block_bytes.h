// Reading a file into a block, as the fs tests of every platform check it.
#pragma once

#include "fs/block.h"

#include <cstring>
#include <string_view>

namespace fennotra::fs {

inline std::string_view view(const Block<char>& bytes) {
    return {bytes.data(), bytes.size()};
}

// What a failed read must leave as it was.
inline Block<char> keptBytes() {
    Block<char> bytes;
    bytes.reserve(4);
    std::memcpy(bytes.data(), "kept", 4);
    bytes.resize(4);
    return bytes;
}

} // namespace fennotra::fs
