// The per-entry work of the runs, and what each entry's work may overlap.
// Internal to the runs; all of it runs on worker threads.
#pragma once

#include "fs/fs.h"
#include "runs/pipeline.h"

#include <string>
#include <string_view>

namespace fennotra::runs {

// One entry in, one result line out. targetFolder ends in its separator.
// A copy's data is staged here, handed to `writeBack` where there is one; its
// name is taken in its last step (rule 4 of the engine).
Outcome copyEntry(const std::u16string& entry, const std::u16string& targetFolder,
                  fs::WriteBack* writeBack = nullptr);
std::u16string deleteEntry(const std::u16string& entry);

// Copies whose destination names may be the same file keep their order; one
// whose source may be made by another copy runs alone; each takes space.
Ordering copyOrdering(const std::u16string& entry, const std::u16string& targetFolder);
// Deletes that may touch the same file or link keep their order.
Ordering deleteOrdering(const std::u16string& entry);

// The two runs' work, as the runs and their equivalence test use it.
// `writeBack`, where given, outlives the work.
EntryWork copyWork(const std::u16string& targetFolder, fs::WriteBack* writeBack = nullptr);
EntryWork deleteWork();

// A file name as a case-insensitive file system compares it: equal for any
// two names such a system takes for one. It may also make names equal that
// are not, which only costs a little overlap.
std::u16string comparableName(std::u16string_view name);

} // namespace fennotra::runs
