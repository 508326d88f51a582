// The keys by which the runs order entries that may touch the same file
// (rule 1 of the engine). Internal to the runs.
#pragma once

#include "fs/fs.h"

#include <string>
#include <string_view>

namespace fennotra::runs {

// The key of a file's identity.
std::string identityKey(const fs::FileIdentity& identity);

// The key of every name a case-insensitive file system takes for the
// entry's file name.
std::string nameKey(const std::u16string& entry);

// A file name as a case-insensitive file system compares it: equal for any
// two names such a system takes for one. It may also make names equal that
// are not, which only costs a little overlap.
std::u16string comparableName(std::u16string_view name);

} // namespace fennotra::runs
