// What a folder holds, by name, for tests that check what a run left behind.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace fennotra::testing {

// Names directly inside `folder` (hidden ones included), sorted.
std::set<std::string> namesIn(const std::filesystem::path& folder);

} // namespace fennotra::testing
