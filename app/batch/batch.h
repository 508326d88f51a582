// The command-line program's whole flow, apart from main(): the command line,
// the list, the run and the exit status.
#pragma once

#include "app/batch/platform.h"

#include <string>
#include <vector>

namespace fennotra::batch {

// Exit statuses.
constexpr int kAllOk = 0;
constexpr int kSomeFailed = 1;  // an ERROR line, or the run ended by a failure
constexpr int kNothingDone = 2; // usage error, list not loaded, delete not confirmed
// Standard output's reader went away: 128 + SIGPIPE, as a program SIGPIPE
// ends gives. A stop asked for by a signal gives StopRequests::exitStatus().
constexpr int kReaderGoneStatus = 141;

// `arguments` as commandLine() gives them. Returns the exit status.
int runBatch(const std::vector<std::string>& arguments, ConsoleStream& out, ConsoleStream& err);

} // namespace fennotra::batch
