// The per-entry work of the runs, and what each entry's work may overlap.
// Internal to the runs; all of it runs on worker threads.
#pragma once

#include "runs/pipeline.h"

#include <string>
#include <string_view>

namespace fennotra::runs {

// One entry in, one result line out. targetFolder ends in its separator.
std::u16string copyEntry(const std::u16string& entry, const std::u16string& targetFolder);
std::u16string deleteEntry(const std::u16string& entry);

// Copies whose destination names may be the same file keep their order, and
// so do a copy whose source may be made by another copy and one that takes a
// good share of the target's free space.
Ordering copyOrdering(const std::u16string& entry, const std::u16string& targetFolder);
// Deletes that may touch the same file or link keep their order.
Ordering deleteOrdering(const std::u16string& entry);

// A file name as a case-insensitive file system compares it: equal for any
// two names such a system takes for one. It may also make names equal that
// are not, which only costs a little overlap.
std::u16string comparableName(std::u16string_view name);

} // namespace fennotra::runs
