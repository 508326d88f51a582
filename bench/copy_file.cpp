// One large file copied by fs::copyNoOverwrite beside cp: a dense file of
// random bytes, and a sparse one (mostly holes) where the time and the blocks
// the copy takes both count. Turns alternate which contender goes first; the
// best turn of each is shown, as the fastest turn is the one least disturbed
// by other work on the machine. The sources are made in the temporary
// folder; --dir FOLDER puts the copies on another file system.
#include "bench/support.h"
#include "fs/fs.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fennotra::bench {
namespace {

struct Turn {
    double ms = 0;
    long long blocksKiB = 0;
};

long long blocksKiB(const fsys::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + file.string());
    return static_cast<long long>(st.st_blocks) / 2;
}

// `bytes` long, holding 4 KiB of random data at its start, its middle and its end.
void writeSparseFile(const fsys::path& file, std::size_t bytes, Random& random) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0)
        throw std::runtime_error("cannot make " + file.string());
    char block[4096];
    for (const std::size_t at : {std::size_t{0}, bytes / 2, bytes - sizeof block}) {
        for (auto& b : block)
            b = static_cast<char>(random.next());
        if (::pwrite(fd, block, sizeof block, static_cast<off_t>(at)) != sizeof block)
            throw std::runtime_error("cannot write " + file.string());
    }
    ::close(fd);
}

template <typename Copy> Turn timeTurn(const fsys::path& target, Copy copy) {
    fsys::remove(target);
    settleFileSystem(target.parent_path());
    const auto start = Clock::now();
    copy();
    const Turn turn{ms(Clock::now() - start), blocksKiB(target)};
    fsys::remove(target);
    return turn;
}

void compare(const char* label, const fsys::path& source, const fsys::path& folder, int turns) {
    const fsys::path target = folder / "copy";
    const std::u16string from = text::fromUtf8(source.string());
    const std::u16string to = text::fromUtf8(target.string());
    const std::string cp = "cp --sparse=auto --preserve=timestamps " +
                           shellQuoted(source.string()) + " " + shellQuoted(target.string());
    const auto ours = [&] {
        if (!fs::copyNoOverwrite(from, to))
            throw std::runtime_error("the copy failed");
    };
    const auto theirs = [&] { runShell(cp); };
    Turn bestOurs{1e300, 0}, bestTheirs{1e300, 0};
    for (int i = 0; i < turns; ++i) {
        const bool oursFirst = i % 2 == 0;
        const Turn a = timeTurn(target, oursFirst ? std::function<void()>(ours) : theirs);
        const Turn b = timeTurn(target, oursFirst ? std::function<void()>(theirs) : ours);
        const Turn& o = oursFirst ? a : b;
        const Turn& t = oursFirst ? b : a;
        std::fprintf(stderr, "%s turn %d: fennotra %.1f ms, cp %.1f ms\n", label, i + 1, o.ms,
                     t.ms);
        if (o.ms < bestOurs.ms)
            bestOurs = o;
        if (t.ms < bestTheirs.ms)
            bestTheirs = t;
    }
    std::printf("| %s | %.1f ms | %lld KiB | %.1f ms | %lld KiB | %.2f |\n", label, bestOurs.ms,
                bestOurs.blocksKiB, bestTheirs.ms, bestTheirs.blocksKiB,
                bestOurs.ms / bestTheirs.ms);
}

// What starting a program through the shell costs, which cp's turns pay.
double startingCost(int turns) {
    double best = 1e300;
    for (int i = 0; i < turns; ++i) {
        const auto start = Clock::now();
        runShell("/bin/true");
        best = std::min(best, ms(Clock::now() - start));
    }
    return best;
}

} // namespace
} // namespace fennotra::bench

int main(int argc, char** argv) {
    using namespace fennotra::bench;
    int turns = 5;
    std::size_t mib = 1024;
    fsys::path parent;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--turns")
            turns = std::stoi(argv[i + 1]);
        else if (option == "--mib")
            mib = std::stoul(argv[i + 1]);
        else if (option == "--dir")
            parent = argv[i + 1];
    }
    try {
        TempFolder folder;
        TempFolder targets(parent);
        Random random(42);
        const std::size_t bytes = mib << 20;
        writeRandomFile(folder.path() / "dense", bytes, random);
        writeSparseFile(folder.path() / "sparse", bytes, random);
        std::printf("| file of %zu MiB | fennotra | its blocks | cp | its blocks | ratio |\n"
                    "|---|---:|---:|---:|---:|---:|\n",
                    mib);
        compare("dense", folder.path() / "dense", targets.path(), turns);
        compare("sparse, 12 KiB of data", folder.path() / "sparse", targets.path(), turns);
        std::printf("cp's times include starting it through /bin/sh: %.1f ms for /bin/true "
                    "(best of %d)\n",
                    startingCost(turns), turns);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_copy_file: %s\n", failure.what());
        return 1;
    }
    return 0;
}
