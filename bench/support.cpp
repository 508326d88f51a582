/*
 * Builds the data the benchmarks read, runs outside commands for them and condenses the timings.
 * The writers put bytes out in binary mode and check the stream once, after a final flush, and
 * Random supplies their repeatable contents. A TempFolder owns the directory it makes until its
 * destructor runs. Failures to write, flush or run a command are thrown as std::runtime_error, so
 * a benchmark stops rather than measure a broken fixture.
 */
#include "bench/support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fennotra::bench {

// A floating-point count keeps the fraction: 1500 microseconds give 1.5, not 1.
double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy, so the caller's order stays. For 4, 1, 3, 2 the middle pair is 2 and 3,
// giving 2.5; no values give 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

TempFolder::TempFolder(const fsys::path& parent) {
    const fsys::path base = parent.empty() ? fsys::temp_directory_path() : parent;
    std::string pattern = (base / "fennotra-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself, so the path is taken from it only
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder in " + base.string() + ": " +
                                 std::strerror(errno));
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    fsys::remove_all(path_, ignored);
}

void writeGeneratedList(const fsys::path& file, std::size_t lines) {
    // The last literal is split after \xA4 because a hex escape would otherwise swallow the
    // following "ff" as more digits.
    static const char* const kFolders[] = {
        "/home/anna/Bilder/2023/Semester Gotland/Kamera/",
        "/mnt/arkiv/Foton/Slakttraff 2019/Urval/Bra/",
        "/home/anna/Bilder/2022/Resa till Goteborg/Mobil/",
        "/home/anna/Bilder/2021/Sl\xC3\xA4kttr\xC3\xA4"
        "ff i \xC3\x85re/Anna/",
    };
    std::ofstream out(file, std::ios::binary);
    std::string chunk;
    char name[64];
    for (std::size_t i = 0; i < lines; ++i) {
        chunk += kFolders[i % 4];
        std::snprintf(name, sizeof name, "IMG_%08zu_%04zu.jpg\r\n", i, i * 7919 % 10000);
        chunk += name;
        if (chunk.size() > (1u << 20)) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // A failed open or earlier write leaves the stream in a failed state, so this one test catches
    // those too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

// xorshift64*: quick, and good enough that no file system can shrink the data.
std::uint64_t Random::next() {
    // A state of 0 would stay 0 through all three shifts, so the seed must not be 0.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
}

// Needs low <= high, and a range short of the full size_t, where the + 1 would wrap to a divisor
// of 0.
std::size_t Random::between(std::size_t low, std::size_t high) {
    return low + static_cast<std::size_t>(next() % (high - low + 1));
}

void writeRandomFile(const fsys::path& file, std::size_t bytes, Random& random) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    // Rounded up to whole 8-byte words: 13 bytes take two words, of which 13 bytes are written.
    std::vector<std::uint64_t> block((std::min(bytes, kBlock) + 7) / 8);
    std::ofstream out(file, std::ios::binary);
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t now = std::min(left, kBlock);
        for (std::size_t i = 0; i < (now + 7) / 8; ++i)
            block[i] = random.next();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(now));
        left -= now;
    }
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

void writePathList(const fsys::path& file, const std::vector<fsys::path>& paths) {
    std::string text;
    for (const auto& p : paths)
        text += p.string() + '\n';
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

void settleFileSystem(const fsys::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + folder.string() + ": " + std::strerror(errno));
    const int synced = ::syncfs(fd);
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (synced != 0)
        throw std::runtime_error("cannot flush " + folder.string() + ": " + std::strerror(error));
}

std::size_t countNames(const fsys::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fsys::directory_iterator(folder), fsys::directory_iterator()));
}

std::size_t countFilesBelow(const fsys::path& folder) {
    std::size_t files = 0;
    for (const auto& item : fsys::recursive_directory_iterator(folder))
        files += item.is_directory() ? 0 : 1;
    return files;
}

bool runShell(const std::string& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; error messages still reach the caller's standard error.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string shell = "/bin/sh", flag = "-c", text = command;
    char* args[] = {shell.data(), flag.data(), text.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, shell.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
    if (spawned != 0)
        throw std::runtime_error("cannot start /bin/sh: " + std::string(std::strerror(spawned)));
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR waits again.
    while (waitpid(child, &status, 0) != child)
        if (errno != EINTR)
            throw std::runtime_error("lost the shell running: " + command);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command);
    return true;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds \'
// and reopens it: it's becomes 'it'\''s'. Empty text becomes '', still one argument.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace fennotra::bench
