// The copy run and the delete run over the entry list.
#pragma once

#include "runs/host.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace fennotra::runs {

// An unexpected failure that ends a run early (for example the final flush of
// the copied files failed). what() is the UTF-8 message for the failure display.
class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RunOptions {
    // How many file operations may be in flight at once; 0 lets the run
    // choose from the machine.
    std::size_t workers = 0;
};

// Folder chooser, confirmation, then every entry copied flat into the chosen
// folder without overwriting; each entry replaced by its result line.
// Exceptions from the host or a failed flush leave the busy state and travel on.
void copyRun(Host& host, const RunOptions& options = {});

// Two confirmations, then every listed file deleted; each entry replaced by
// its result line. Window events are not handled during the run.
void deleteRun(Host& host, const RunOptions& options = {});

// The per-entry work without the frame, for callers that drive their own loop.
// targetFolder already ends in its separator.
std::u16string copyEntry(const std::u16string& entry, const std::u16string& targetFolder);
std::u16string deleteEntry(const std::u16string& entry);

} // namespace fennotra::runs
