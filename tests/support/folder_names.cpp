/*
 * Gathers the last path component of each directory entry, without descending; a folder that
 * cannot be opened throws.
 */
#include "tests/support/folder_names.h"

namespace fennotra::testing {

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace fennotra::testing
