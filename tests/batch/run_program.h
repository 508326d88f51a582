// Runs the real fennotra-batch executable and collects what it wrote.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fennotra::testing {

struct ProgramRun {
    int status = -1;
    std::string out; // standard output, bytes as written
    std::string err; // standard error
};

// `arguments` are UTF-8 (on POSIX: bytes as they are), without the program's
// name. Standard input is empty; standard output and error are files, not a
// terminal. It runs in `workingFolder`, or in the test's own where empty.
ProgramRun runBatchProgram(const std::vector<std::string>& arguments,
                           const std::filesystem::path& workingFolder = {});

#ifndef _WIN32
// The program's name followed by `arguments` and a null, as posix_spawn takes
// them; the strings must outlive the result.
std::vector<char*> spawnArguments(const std::string& program,
                                  const std::vector<std::string>& arguments);
#endif

} // namespace fennotra::testing
