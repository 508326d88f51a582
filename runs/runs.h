// The copy run and the delete run over the entry list: plain work on the
// arguments given, reported through the host. Whoever drives a run asks the
// user first, keeps its window busy meanwhile and tells the outcome after.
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
    // A copy run reads every copy back from the medium once the final flush
    // is done, and compares it with its source (see copyRun()).
    bool verify = true;
};

// Both runs do their file operations on worker threads, several at a time,
// while the host handles its events; each entry is replaced by its result in
// list order, and the results and the disk end as they would if the entries
// were done one after the other. An exception from the host, or a failure
// such as running out of memory, stops the run: no further operation starts,
// those in flight are finished and shown, and the exception travels on.

// Every entry copied flat into `targetFolder` without overwriting, and the
// folder's file system flushed. The folder as the OS gives it, with or
// without its trailing separator. A failed flush ends the run with a RunError.
// With `verify`, every copy is then read back from the medium and compared
// with its source's bytes as they were copied, the progress bar running once
// more from 0 to the entry count: a copy's line waits for that, and one that
// differs becomes an error and goes (CopyDiffers), one that cannot be read
// an error with the system's text. A run that ends before gives its copies
// their lines as they are.
void copyRun(Host& host, const std::u16string& targetFolder, const RunOptions& options = {});

// Every listed file deleted.
void deleteRun(Host& host, const RunOptions& options = {});

// Lets the process open as many files as the system allows it (POSIX: the
// soft limit raised to the hard one), for the programs to call at start: a
// copy run keeps each finished copy open while it waits for the flush before
// its name, and the runs cut themselves to what is left. The usual soft limit
// of 1,024 is for programs that still use select(), which ours do not.
void allowEveryDescriptor();

} // namespace fennotra::runs
