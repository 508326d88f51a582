// Loads a generated list of picture paths and compares the time with `wc -l`
// on the same file, and shows the peak memory the load needs.
//
//   bench_load_list [--lines N] [--runs R]
//
// The list is about 70 bytes a line of UTF-8, a quarter of the lines with
// Swedish letters. Times are the best and the median of R warm runs.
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
#ifdef __GLIBC__
#include <malloc.h>
#endif

extern char** environ;

namespace {

using namespace fennotra::bench;

struct Options {
    std::size_t lines = 1'000'000;
    int runs = 5;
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

// Heap bytes held by the entries: the vector's array and every string's block.
std::size_t entriesBytes(const fennotra::listfile::Entries& entries) {
    std::size_t total = entries.capacity() * sizeof(entries[0]);
    for (const auto& e : entries) {
        if (e.capacity() <= std::u16string().capacity())
            continue; // held inside the string object itself
#ifdef __GLIBC__
        total += malloc_usable_size(const_cast<char16_t*>(e.data())) + sizeof(std::size_t);
#else
        total += (e.capacity() + 1) * sizeof(char16_t);
#endif
    }
    return total;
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

int run(const Options& options) {
    const TempFolder folder;
    const fsys::path file = folder.path() / "lista.txt";
    writeGeneratedList(file, options.lines);
    const std::size_t fileBytes = fsys::file_size(file);
    const std::u16string path = fennotra::text::fromUtf8(file.string());
    std::printf("list file: %zu lines, %zu bytes (%.1f MiB)\n", options.lines, fileBytes,
                mib(fileBytes));

    const double rssBefore = peakRssMiB();
    std::vector<double> loadTimes;
    double firstLoad = 0;
    std::size_t heldByEntries = 0;
    for (int i = 0; i <= options.runs; ++i) { // the first run only warms up
        const auto start = Clock::now();
        fennotra::listfile::Entries entries = fennotra::listfile::loadListFile(path);
        const auto took = Clock::now() - start;
        if (entries.size() != options.lines) {
            std::fprintf(stderr, "loaded %zu entries, expected %zu\n", entries.size(),
                         options.lines);
            return 1;
        }
        heldByEntries = entriesBytes(entries);
        if (i == 0)
            firstLoad = ms(took);
        else
            loadTimes.push_back(ms(took));
    }
    const double rssAfter = peakRssMiB();

    std::vector<double> wcTimes;
    for (int i = 0; i <= options.runs; ++i) {
        const auto took = timeWc(file);
        if (!took) {
            wcTimes.clear();
            break;
        }
        if (i > 0)
            wcTimes.push_back(ms(*took));
    }

    const Timings load = summarise(loadTimes);
    std::printf("loadListFile: best %.1f ms, median %.1f ms (%d runs); first in process %.1f ms\n",
                load.best, load.median, options.runs, firstLoad);
    if (wcTimes.empty()) {
        std::printf("wc -l: could not be run\n");
    } else {
        const Timings wc = summarise(wcTimes);
        std::printf("wc -l: best %.1f ms, median %.1f ms (with process start)\n", wc.best,
                    wc.median);
        std::printf("ratio load / wc -l: %.1f (best), %.1f (median)\n", load.best / wc.best,
                    load.median / wc.median);
    }
    std::printf("peak RSS: %.1f MiB before loading, %.1f MiB after, growth %.1f MiB\n", rssBefore,
                rssAfter, rssAfter - rssBefore);
    std::printf("file bytes %.1f MiB + entries %.1f MiB = %.1f MiB\n", mib(fileBytes),
                mib(heldByEntries), mib(fileBytes + heldByEntries));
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
        return run(*options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
