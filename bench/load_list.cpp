// Loads a generated list of picture paths and compares the time with `wc -l`
// on the same file, and shows the peak memory the load needs.
//
//   bench_load_list [--lines N] [--runs R]
//
// The list is about 70 bytes a line of UTF-8, a quarter of the lines with
// Swedish letters. Two kinds of turn, R of each:
// - fresh process: this program started anew for each load, so that no memory
//   freed by an earlier turn is reused, as when the window loads its first list;
// - warm: loads one after another in this process, after one untimed load.
// Times are the best and the median; memory is the fresh process's peak
// resident size grown during the load, beside the file's size.
#include "bench/support.h"
#include "listfile/listfile.h"
#include "text/utf8.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace fennotra::bench;

struct Options {
    std::size_t lines = 1'000'000;
    int runs = 5;
    std::optional<std::string> loadOnce; // the child's task: one load of this file
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return std::nullopt;
        if (arg == "--lines")
            options.lines = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--runs")
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--load-once")
            options.loadOnce = argv[++i];
        else
            return std::nullopt;
    }
    return options;
}

double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

double mib(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

struct Timings {
    double best = 0;
    double median = 0;
};

Timings summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// The child: one load, then "milliseconds entries peak-growth-MiB" on stdout.
int loadOnce(const std::string& file) {
    const std::u16string path = fennotra::text::fromUtf8(file);
    const double rssBefore = peakRssMiB();
    const auto start = Clock::now();
    const auto entries = fennotra::listfile::loadListFile(path);
    const auto took = Clock::now() - start;
    std::printf("%.3f %zu %.3f\n", ms(took), entries.size(), peakRssMiB() - rssBefore);
    return 0;
}

struct FreshTurn {
    double ms = 0;
    std::size_t entries = 0;
    double growthMiB = 0;
};

// Starts this program anew for one load of `file`.
FreshTurn freshLoad(const fsys::path& file) {
    const std::string command = shellQuoted(fsys::read_symlink("/proc/self/exe").string()) +
                                " --load-once " + shellQuoted(file.string());
    FILE* child = ::popen(command.c_str(), "r");
    if (!child)
        throw std::runtime_error("cannot start a fresh process");
    FreshTurn turn;
    const int read = std::fscanf(child, "%lf %zu %lf", &turn.ms, &turn.entries, &turn.growthMiB);
    if (::pclose(child) != 0 || read != 3)
        throw std::runtime_error("the fresh process failed to load the list");
    return turn;
}

// Runs `wc -l file` with its output sent to /dev/null; nullopt if it cannot run.
std::optional<Clock::duration> timeWc(const fsys::path& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "wc", flag = "-l", path = file.string();
    char* args[] = {program.data(), flag.data(), path.data(), nullptr};
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "wc", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return Clock::now() - start;
}

void expectLines(std::size_t loaded, std::size_t expected) {
    if (loaded != expected)
        throw std::runtime_error("loaded " + std::to_string(loaded) + " entries, expected " +
                                 std::to_string(expected));
}

void printRatio(const char* what, const Timings& load, const std::vector<double>& wcTimes) {
    if (wcTimes.empty())
        return;
    const Timings wc = summarise(wcTimes);
    std::printf("ratio %s / wc -l: %.1f (best), %.1f (median)\n", what, load.best / wc.best,
                load.median / wc.median);
}

int run(const Options& options) {
    const TempFolder folder;
    const fsys::path file = folder.path() / "lista.txt";
    writeGeneratedList(file, options.lines);
    const std::size_t fileBytes = fsys::file_size(file);
    const std::u16string path = fennotra::text::fromUtf8(file.string());
    std::printf("list file: %zu lines, %zu bytes (%.1f MiB)\n", options.lines, fileBytes,
                mib(fileBytes));

    std::vector<double> freshTimes, wcTimes, warmTimes;
    double growthMiB = 0;
    for (int i = 0; i < options.runs; ++i) { // fresh turns and wc in turns
        const FreshTurn turn = freshLoad(file);
        expectLines(turn.entries, options.lines);
        freshTimes.push_back(turn.ms);
        growthMiB = std::max(growthMiB, turn.growthMiB);
        if (const auto took = timeWc(file))
            wcTimes.push_back(ms(*took));
    }
    for (int i = 0; i <= options.runs; ++i) { // the first warm run only warms up
        const auto start = Clock::now();
        const auto entries = fennotra::listfile::loadListFile(path);
        const auto took = Clock::now() - start;
        expectLines(entries.size(), options.lines);
        if (i > 0)
            warmTimes.push_back(ms(took));
    }

    const Timings fresh = summarise(freshTimes), warm = summarise(warmTimes);
    std::printf("loadListFile, fresh process: best %.1f ms, median %.1f ms (%d runs)\n",
                fresh.best, fresh.median, options.runs);
    std::printf("loadListFile, warm: best %.1f ms, median %.1f ms (%d runs)\n", warm.best,
                warm.median, options.runs);
    if (wcTimes.size() == freshTimes.size()) {
        const Timings wc = summarise(wcTimes);
        std::printf("wc -l: best %.1f ms, median %.1f ms (with process start)\n", wc.best,
                    wc.median);
        printRatio("fresh load", fresh, wcTimes);
        printRatio("warm load", warm, wcTimes);
    } else {
        std::printf("wc -l: could not be run\n");
    }
    std::printf("peak memory grown by a fresh load: %.1f MiB, %.2f x the file\n", growthMiB,
                growthMiB / mib(fileBytes));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--lines N] [--runs R]\n", argv[0]);
        return 2;
    }
    try {
        return options->loadOnce ? loadOnce(*options->loadOnce) : run(*options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
