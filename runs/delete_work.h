// A delete run's work on each entry: the delete itself, and what it may
// overlap. Internal to the runs; all of it runs on worker threads.
#pragma once

#include "runs/pipeline.h"

#include <string>

namespace fennotra::runs {

EntryResult deleteEntry(const std::u16string& entry);

// Deletes that may touch the same file or link keep their order.
Ordering deleteOrdering(const std::u16string& entry);

// The delete run's work.
EntryWork deleteWork();

} // namespace fennotra::runs
