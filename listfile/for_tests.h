// What tests, the fuzz target and the benchmarks ask of a list, beside what
// the program reads of it one entry at a time (EntryList::at()).
#pragma once

#include "listfile/listfile.h"

#include <cstddef>
#include <string>
#include <vector>

namespace fennotra::listfile {

// Every entry at once, as plain strings.
inline std::vector<std::u16string> allEntries(const EntryList& list) {
    std::vector<std::u16string> entries;
    entries.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        entries.push_back(list.at(i));
    return entries;
}

} // namespace fennotra::listfile
