// A copy run's work on each entry: the copy itself, and what it may overlap.
// Internal to the runs; all of it runs on worker threads.
#pragma once

#include "fs/fs.h"
#include "runs/pipeline.h"
#include "runs/verify_work.h"

#include <string>

namespace fennotra::runs {

// Copies whose destination names may be the same file keep their order; one
// whose source may be made by another copy runs alone; each takes space.
Ordering copyOrdering(const std::u16string& entry, const std::u16string& targetFolder);

// The copy run's work: each entry copied flat into `targetFolder`, which ends
// in its separator. A copy's data is staged on a worker, handed to
// `writeBack` where there is one, and its name taken in its last step (rule 4
// of the engine). With `proofs` each source is digested as it is copied, and
// the proof kept at the entry's place once the copy has its name.
// `writeBack` and `proofs`, where given, outlive the work.
EntryWork copyWork(const std::u16string& targetFolder, fs::WriteBack* writeBack = nullptr,
                   CopyProofs* proofs = nullptr);

} // namespace fennotra::runs
