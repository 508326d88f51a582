// What the benchmarks share: a temporary folder, generated fixtures, timing
// of outside commands, and plain statistics.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fennotra::bench {

using Clock = std::chrono::steady_clock;
namespace fsys = std::filesystem;

double ms(Clock::duration d);
double median(std::vector<double> values);

// A fresh folder under `parent` (the system's temporary folder when empty),
// removed with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const fsys::path& parent = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fsys::path& path() const { return path_; }

private:
    fsys::path path_;
};

// A list of about 70 bytes a line of UTF-8 with CR LF breaks, a quarter of
// the lines with Swedish letters; written in pieces so that making it does
// not raise the process's peak memory.
void writeGeneratedList(const fsys::path& file, std::size_t lines);

// Files of random bytes, the same for the same seed.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    std::size_t between(std::size_t low, std::size_t high); // both included

private:
    std::uint64_t state_;
};
void writeRandomFile(const fsys::path& file, std::size_t bytes, Random& random);

// Every file `paths` names, one a line with LF breaks, as the outside tools
// read lists.
void writePathList(const fsys::path& file, const std::vector<fsys::path>& paths);

// Writes out everything dirty on the folder's file system, so that no turn
// pays for the data an earlier one left behind.
void settleFileSystem(const fsys::path& folder);

// Names in the folder, hidden ones included; recursive counts files only.
std::size_t countNames(const fsys::path& folder);
std::size_t countFilesBelow(const fsys::path& folder);

// Runs `command` through /bin/sh with its output thrown away and waits for
// it. False when the shell says the command does not exist (127); throws
// when it fails otherwise.
bool runShell(const std::string& command);
std::string shellQuoted(const std::string& text);

} // namespace fennotra::bench
