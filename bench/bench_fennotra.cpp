// Fennotra beside the standard tools: copy, delete and load, each timed in
// turns with its reference command within one run, on fixtures made here.
//
//   bench_fennotra [--tiny] [--scale F] [--reps N] [--large-reps N]
//                  [--cases copy-small,copy-large,card,delete,load,missing-run]
//                  [--card-workers N,...] [--dir FOLDER]
//
// Fennotra is measured twice: through the run engine over a minimal host,
// and through the real window on the offscreen platform, its dialogs
// answered at once, so that the window's own cost shows. Every turn starts
// alike: a fresh, empty target folder made before the clock starts, the
// sources in the page cache, and nothing dirty left to write (the file
// system is flushed before each turn, untimed). The results are checked after
// each turn, untimed. One round before the counted ones warms everything up.
#include "bench/driven_window.h"
#include "bench/hosts.h"
#include "bench/support.h"
#include "listfile/for_tests.h"
#include "listfile/listfile.h"
#include "runs/runs.h"
#include "tests/hardening/scratch_mount.h"
#include "text/utf8.h"
#include "ui/qt/UFennotraMain.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <cstring>
#include <vector>

using namespace fennotra::bench;

namespace {

// The names --cases accepts, and the default when the option is absent. run looks its cases up by
// literals of its own, so a new case needs an entry here as well as a block there; without the
// entry parseCases refuses the name.
const std::set<std::string> kCases = {"copy-small", "copy-large", "card", "delete", "load",
                                       "missing-run"};

// An empty dir goes to TempFolder as it is, and an empty cardWorkers adds no contenders to the
// card case. parseOptions enforces the limits: a scale above 0 and up to 10, and at least one
// counted round of each kind.
struct Options {
    double scale = 1.0;
    int reps = 5;      // small-file copy, delete and load
    int largeReps = 5; // large-file copy: some turns of every tool take twice as long
    std::set<std::string> cases = kCases;
    fsys::path dir;
    std::vector<std::size_t> cardWorkers; // the run engine onto the card with so many workers
};

// Nothing means an unknown name, which ends in the usage text. An empty item is unknown too, so
// "load,,card" is refused, while "load," passes because getline yields no item after a final
// comma. Repeated names collapse in the set.
std::optional<std::set<std::string>> parseCases(const std::string& text) {
    std::set<std::string> cases;
    std::stringstream in(text);
    for (std::string name; std::getline(in, name, ',');) {
        if (!kCases.count(name))
            return std::nullopt;
        cases.insert(name);
    }
    return cases;
}

// Options are read from left to right and the last one wins: "--tiny --reps 3" runs three rounds
// at scale 0.005, "--reps 3 --tiny" runs one. --card-workers is the exception, as a repeated
// option adds to the list.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tiny") {
            options.scale = 0.005;
            options.reps = options.largeReps = 1;
            continue;
        }
        // From here on an argument must have a value after it, so a name that comes last on the
        // line is refused before it is looked at. --tiny takes no value and has to be handled
        // above this test.
        if (i + 1 >= argc)
            return std::nullopt;
        const char* value = argv[++i];
        if (arg == "--scale")
            options.scale = std::atof(value);
        else if (arg == "--reps")
            options.reps = std::atoi(value);
        else if (arg == "--large-reps")
            options.largeReps = std::atoi(value);
        else if (arg == "--dir")
            options.dir = value;
        else if (arg == "--card-workers") {
            std::stringstream in(value);
            for (std::string n; std::getline(in, n, ',');) {
                // atoi returns 0 for text that is no number, so the test below refuses "4,x" as
                // well as "4,0". The value 0 must not get through, since to the card case it means
                // the engine's own choice of workers.
                const int workers = std::atoi(n.c_str());
                if (workers < 1)
                    return std::nullopt;
                options.cardWorkers.push_back(static_cast<std::size_t>(workers));
            }
        }
        else if (arg != "--cases")
            return std::nullopt;
        else if (auto cases = parseCases(value))
            options.cases = *cases;
        else
            return std::nullopt;
    }
    // This is also where unreadable numbers are caught: atof and atoi turn "abc" into 0, which is
    // out of range for the scale and for both round counts.
    if (options.scale <= 0 || options.scale > 10 || options.reps < 1 || options.largeReps < 1)
        return std::nullopt;
    return options;
}

// Rounds to the nearest whole number but keeps a floor, so that a small scale still leaves
// something to measure: 10,000 files at 0.005 become 50, while 200 photos would become 1 and are
// raised to the least of 3.
std::size_t scaled(double full, double scale, std::size_t least) {
    return std::max(least, static_cast<std::size_t>(std::llround(full * scale)));
}

// ---- fixtures ------------------------------------------------------------

// Files to copy or delete and the list that names them.
struct FileSet {
    fsys::path root;
    fsys::path list;
    std::vector<fsys::path> files;
    // Runs parallel to files: sizes[i] is the length writeFileSet gives files[i], so the two must
    // keep the same length and order.
    std::vector<std::size_t> sizes;
    // Decides the contents when the files are written. The delete case relies on it to make the
    // same files again after they are gone.
    std::uint64_t seed = 0;
};

// Spread over a few folders, some with spaces and Swedish letters in their
// names, as pictures are; the names are unique so the flat copy keeps all.
FileSet planPictures(const fsys::path& root, std::size_t count, std::size_t low, std::size_t high,
                     std::uint64_t seed) {
    // The second name is split in the middle because a hex escape takes in as many hex digits as
    // follow it: written in one piece, the escape A4 would swallow the two letters f after it.
    static const char* const kFolders[] = {
        "2023/Semester Gotland",
        "2022/Sl\xC3\xA4kttr\xC3\xA4"
        "ff i \xC3\x85re",
        "2022/Mobil",
        "2021/Kamera/Urval",
        "2020/Jul hos mormor",
        "Skannat/Album 3",
    };
    FileSet set{root, root.string() + ".txt", {}, {}, seed};
    // Sizes come from a generator with a seed of its own, apart from the one writeFileSet starts
    // from set.seed. Planning therefore draws nothing from the sequence that makes the contents.
    // The files themselves are not written here, just the list of their paths.
    Random random(seed ^ 0x5EED);
    char name[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "IMG_%06zu.jpg", i);
        set.files.push_back(root / kFolders[i % std::size(kFolders)] / name);
        set.sizes.push_back(random.between(low, high));
    }
    writePathList(set.list, set.files);
    return set;
}

// The same bytes every time for the same set.
void writeFileSet(const FileSet& set) {
    // One generator runs through the whole set, so a file's bytes depend on the files before it as
    // well as on its own size. Writing the files in another order, or one alone, would give other
    // contents.
    Random random(set.seed);
    for (std::size_t i = 0; i < set.files.size(); ++i) {
        fsys::create_directories(set.files[i].parent_path());
        writeRandomFile(set.files[i], set.sizes[i], random);
    }
}

// The list loader and the run engine take UTF-16 strings, the scripted dialogs a QString (below).
// Both conversions start from the path's bytes read as UTF-8.
std::u16string u16(const fsys::path& path) {
    return fennotra::text::fromUtf8(path.string());
}
QString qstring(const fsys::path& path) {
    return QString::fromStdString(path.string());
}

// ---- measuring -------------------------------------------------------------

// One way of doing a case's job. `run` is what the clock sees; false means
// the tool is missing here and the contender drops out.
struct Contender {
    // The last two functions may be left out; they are then empty, which measure tests for before
    // it calls them, and the matching vector stays empty. A contender given empty functions for
    // the first three must not be handed to measure, which calls those without a test.
    Contender(std::string name, std::function<void()> prepare, std::function<bool()> run,
              std::function<void()> check, std::function<double()> flushMs = {},
              std::function<double()> gapMs = {})
        : name(std::move(name)), prepare(std::move(prepare)), run(std::move(run)),
          check(std::move(check)), flushMs(std::move(flushMs)), gapMs(std::move(gapMs)) {}

    std::string name;
    std::function<void()> prepare;
    std::function<bool()> run;
    std::function<void()> check;
    std::function<double()> flushMs; // time a copy run spent after its loop
    std::function<double()> gapMs;   // the window thread's longest stretch without events
    std::vector<double> times;
    std::vector<double> flushes;
    std::vector<double> gaps;
    // Set by measure the first time run returns false and not cleared afterwards. The table then
    // shows "not run" where this contender is the reference.
    bool missing = false;
};

// What this process itself spent, to tell its own work from the tools'.
struct Usage {
    double userMs = 0;
    double systemMs = 0;
    long waits = 0; // voluntary context switches: sleeps on the disk or a lock

    // RUSAGE_SELF takes in the threads of this process but not its children, so a turn that starts
    // a shell command shows next to nothing here, while an engine or window turn shows its own
    // work. Subtracting an earlier reading gives the cost of one turn.
    static Usage now() {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        const auto msOf = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        return {msOf(r.ru_utime), msOf(r.ru_stime), r.ru_nvcsw};
    }
    Usage operator-(const Usage& o) const {
        return {userMs - o.userMs, systemMs - o.systemMs, waits - o.waits};
    }
};

// Round 0 warms up; then every round gives each contender one turn. Each
// round starts one contender further on, so that no contender always comes
// right after the same other one.
void measure(const std::string& title, const std::vector<Contender*>& contenders, int reps) {
    const std::size_t count = contenders.size();
    // The bound is inclusive because round 0 is not counted: with reps 5 there are six rounds and
    // five times per contender.
    for (int round = 0; round <= reps; ++round) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(),
                     round ? ("round " + std::to_string(round)).c_str() : "warm-up");
        for (std::size_t turn = 0; turn < count; ++turn) {
            // With three contenders the orders are 0 1 2, then 1 2 0, then 2 0 1. A contender that
            // drops out leaves its place empty and does not shift the others.
            Contender* c = contenders[(turn + static_cast<std::size_t>(round)) % count];
            if (c->missing)
                continue;
            // The order matters: the preparation must be done before the usage and the clock are
            // read, and the clock is stopped before the usage is read again, so that reading the
            // usage is not part of the time.
            c->prepare();
            const Usage before = Usage::now();
            const auto start = Clock::now();
            const bool ran = c->run();
            const auto took = Clock::now() - start;
            const Usage used = Usage::now() - before;
            // Tested before the check, as a run that did not happen has left no result to check.
            // Failing here drops the contender and lets the rest go on, whereas a failed check
            // throws and ends the whole benchmark.
            if (!ran) {
                std::fprintf(stderr, "%s could not be run here\n", c->name.c_str());
                c->missing = true;
                continue;
            }
            c->check();
            // The warm-up turn is checked like the others, so a wrong result shows before time is
            // spent on the counted rounds. Only its times are dropped.
            if (round == 0)
                continue;
            c->times.push_back(ms(took));
            std::fprintf(
                stderr,
                "  %-12s %8.1f ms (this process: user %.1f ms, system %.1f ms, %ld waits)\n",
                c->name.c_str(), c->times.back(), used.userMs, used.systemMs, used.waits);
            // These read values that the turn just ended left behind, so they have to be called
            // before the next contender's turn overwrites them.
            if (c->flushMs)
                c->flushes.push_back(c->flushMs());
            if (c->gapMs)
                c->gaps.push_back(c->gapMs());
        }
    }
}

// Ratio compares with the reference's median times a limit, AtMostMs with a limit in milliseconds,
// and None leaves the target column empty unless the row brings its own text.
enum class Goal { None, Ratio, UnderOneSecond, AtMostMs };

// A row is filled by position in Table's three add functions, so a new field or another order here
// must be followed in each of them.
struct Row {
    std::string job;
    std::string via;
    double median = 0;
    std::optional<double> flush;
    std::string reference;
    std::optional<double> referenceMedian; // nothing when the tool is missing
    Goal goal = Goal::None;
    double limit = 0;
    std::string shown; // in place of a time
    std::string goalText;
};

class Table {
public:
    // Takes the medians at once, so measure must have run for both contenders before this is
    // called; later times do not reach the row. The same contender may appear in several rows
    // against different references.
    void add(const std::string& job, const Contender& fennotra, const Contender& reference,
             Goal goal = Goal::None, double limit = 0) {
        Row row{job, fennotra.name, median(fennotra.times), {}, reference.name, {}, goal, limit, {}, {}};
        if (!fennotra.flushes.empty())
            row.flush = median(fennotra.flushes);
        // Left empty for a missing reference, which print turns into "not run". The ratio and a
        // Ratio goal are then left blank as well, so there is no verdict without something to
        // compare with.
        if (!reference.missing)
            row.referenceMedian = median(reference.times);
        rows_.push_back(row);
    }

    // The longest stretch of any round, against a limit in milliseconds.
    void addGap(const std::string& job, const Contender& window, double limitMs) {
        if (window.gaps.empty())
            return;
        // The maximum goes into the median field, where the AtMostMs goal reads it. One bad round
        // is thus enough to miss the target: gaps of 12, 9 and 61 ms give 61 ms, which misses a
        // limit of 50.
        Row row{job + ": longest time without handling events", window.name,
                *std::max_element(window.gaps.begin(), window.gaps.end()), {}, "", {},
                Goal::AtMostMs, limitMs, {}, {}};
        rows_.push_back(row);
    }

    // A figure that is no time, such as peak memory against the list's size.
    void addText(const std::string& job, const std::string& via, const std::string& shown,
                 const std::string& goalText) {
        Row row{job, via, 0, {}, "", {}, Goal::None, 0, shown, goalText};
        rows_.push_back(row);
    }

    void print() const {
        std::printf("| job | Fennotra through | median | of which flush | reference | median | "
                    "ratio | target |\n");
        std::printf("|---|---|---:|---:|---|---:|---:|---|\n");
        for (const Row& r : rows_) {
            // The c_str() pointers belong to temporary strings, which live until the end of this
            // whole printf statement. Moving one of them into a pointer variable before the call
            // would leave it dangling.
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", r.job.c_str(), r.via.c_str(),
                        r.shown.empty() ? time(r.median).c_str() : r.shown.c_str(), r.flush ? time(*r.flush).c_str() : "",
                        r.reference.c_str(),
                        r.reference.empty()  ? ""
                        : r.referenceMedian ? time(*r.referenceMedian).c_str()
                                            : "not run",
                        ratio(r).c_str(), goal(r).c_str());
        }
    }

private:
    static std::string time(double ms) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f ms", ms);
        return text;
    }
    // Below 1 means that Fennotra was faster: 600 ms against 800 ms gives 0.75. A reference median
    // of zero gives a blank instead of a division by zero.
    static std::string ratio(const Row& r) {
        if (!r.referenceMedian || *r.referenceMedian <= 0)
            return "";
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", r.median / *r.referenceMedian);
        return text;
    }
    // Text supplied by addText goes before a computed verdict. The verdict is taken on the
    // unrounded figures, so a time printed as 1000.0 ms can still be under one second.
    static std::string goal(const Row& r) {
        if (!r.goalText.empty())
            return r.goalText;
        char text[64] = "";
        if (r.goal == Goal::UnderOneSecond)
            std::snprintf(text, sizeof text, "< 1 s: %s", r.median < 1000 ? "met" : "missed");
        if (r.goal == Goal::AtMostMs)
            std::snprintf(text, sizeof text, "<= %.0f ms: %s", r.limit,
                          r.median <= r.limit ? "met" : "missed");
        // Multiplies the reference instead of dividing by it, so a zero needs no special case.
        // With a limit of 0.75 and a reference of 1000 ms, 740 ms is met and 760 ms is missed.
        if (r.goal == Goal::Ratio && r.referenceMedian)
            std::snprintf(text, sizeof text, "<= %.2f: %s", r.limit,
                          r.median <= r.limit * *r.referenceMedian ? "met" : "missed");
        return text;
    }

    std::vector<Row> rows_;
};

// ---- the cases ---------------------------------------------------------------

std::string fileSystemOf(const fsys::path& folder);

// Every line the run left must say the file was dealt with.
void expectAllOk(std::size_t count, std::size_t expected,
                 const std::function<std::u16string(std::size_t)>& entry, const std::string& who) {
    // The count is compared first, so that a run that lost or added lines is reported as such. The
    // lines come through a function because the engine's host keeps them in a vector while the
    // window hands them out one by one.
    if (count != expected)
        throw std::runtime_error(who + ": " + std::to_string(count) + " entries, expected " +
                                 std::to_string(expected));
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string line = entry(i);
        // Searching backwards from position 0 can match at the start only, which makes this a test
        // for the prefix. The failing line is put into the message, as it carries the run's own
        // error text.
        if (line.rfind(u"OK - file: ", 0) != 0)
            throw std::runtime_error(who + ": entry " + std::to_string(i) + " reads " +
                                     fennotra::text::toUtf8(line));
    }
}

// Both zero and two are wrong: the run must announce its end exactly once. The callers reset the
// counter before each turn, or the notices of earlier turns would add up here.
void expectOneNotice(int notices, const std::string& who) {
    if (notices != 1)
        throw std::runtime_error(who + ": " + std::to_string(notices) + " done notices");
}

// The longest time the window's thread went without handling events: a
// timer that asks to fire every 2 ms notes the largest gap between ticks.
class GapWatch {
public:
    // The timer fires on the thread that made it and only while that thread handles events, which
    // is what makes a late tick a measure of how long the window was stuck. The lambda holds this,
    // and the connection ends with timer_, a member of the same object.
    GapWatch() {
        timer_.setInterval(2);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    // last_ is set here so that the time up to the first tick counts as a gap too, and not the
    // time since the previous turn.
    void start() {
        longest_ = {};
        last_ = Clock::now();
        timer_.start();
    }
    // The extra tick closes the last stretch, from the latest timeout to now. Without it a handler
    // that stopped handling events near its end would go unnoticed, and one that handled none
    // would show 0 instead of its full time.
    double stop() {
        tick();
        timer_.stop();
        return ms(longest_);
    }

private:
    // Ticks at 0, 2, 40 and 42 ms leave a longest gap of 38 ms.
    void tick() {
        const auto now = Clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_;
    Clock::duration longest_{};
};

// Runs the cases one after the other over one shared window and adds their rows to one table. A
// case builds its contenders as lambdas over its own local variables, passes them to measure and
// reads their medians before it returns, so no contender outlives the function that made it. The
// window and the dialogs are borrowed and must outlive this object.
class Bench {
public:
    Bench(const fsys::path& root, DrivenWindow& window, ScriptedDialogs& dialogs)
        : root_(root), window_(window), dialogs_(dialogs), emptyList_(root / "empty.txt") {
        std::ofstream(emptyList_).flush();
    }

    // Despite its name, windowLimit is applied to the run engine without its read back, against cp
    // with a flush. verifiedLimit is applied to the window, against cp with a flush and cmp.
    // largeFiles leaves rsync out.
    void copy(const std::string& job, const FileSet& set, int reps, double windowLimit,
              double verifiedLimit, bool largeFiles);
    void card(const std::string& job, const FileSet& set, const fsys::path& card,
              const std::vector<std::size_t>& workerCounts, int reps);
    void remove(const std::string& job, const FileSet& set, int reps);
    void load(const std::string& job, const fsys::path& list, std::size_t lines, int reps);
    void missingRun(const std::string& job, const fsys::path& list, std::size_t lines, int reps);
    const Table& table() const { return table_; }
    Table& table() { return table_; }

private:
    // The number grows with each call over the life of the object, so a turn does not meet names
    // an earlier one left; with cp -n or --ignore-existing, files already there would be skipped
    // and the turn would look fast.
    fsys::path freshTarget() {
        const fsys::path target = root_ / "targets" / std::to_string(++targets_);
        fsys::create_directories(target);
        return target;
    }
    void settle() { settleFileSystem(root_); }

    // The window, fresh from loading `list` and with its repaints done.
    void loadIntoWindow(const fsys::path& list) {
        // The answer has to be in place before the click, which asks the dialogs for the list
        // file. The notices are zeroed last, so that what the load itself counted is gone and the
        // run that follows starts from 0.
        dialogs_.listFile = qstring(list);
        window_.BitBtn1Click();
        QCoreApplication::processEvents();
        dialogs_.notices = 0;
    }
    void expectWindowOk(std::size_t expected) {
        expectAllOk(
            window_.entryCount(), expected, [this](std::size_t i) { return window_.entry(i); },
            "window");
        expectOneNotice(dialogs_.notices, "window");
    }

    fsys::path root_;
    DrivenWindow& window_;
    ScriptedDialogs& dialogs_;
    fsys::path emptyList_;
    int targets_ = 0;
    Table table_;
    GapWatch gapWatch_;
    double lastGap_ = 0;
};

void Bench::copy(const std::string& job, const FileSet& set, int reps, double windowLimit,
                 double verifiedLimit, bool largeFiles) {
    const std::size_t count = set.files.size();
    const std::vector<std::u16string> listed =
        fennotra::listfile::allEntries(fennotra::listfile::loadListFile(u16(set.list)));
    // Shared by the lambdas below: fresh sets it at the start of a turn, and the run and the check
    // of the same turn read it. This works because measure finishes one turn before it prepares
    // the next.
    fsys::path target;
    std::string command;
    const std::string list = shellQuoted(set.list.string());
    // The references that compare copies drop every cache; the sources go
    // back in before the next turn, as every contender finds them there.
    bool dropped = false;
    // The sources are read back in before the target is made, and the flush comes last so that it
    // covers the new folder as well as the deletions of the previous check. exchange clears the
    // mark, so the reading is done once for each drop.
    const auto fresh = [&] {
        if (std::exchange(dropped, false))
            runShell("xargs -d '\\n' cat < " + list + " > /dev/null");
        target = freshTarget();
        settle();
    };
    // Each source and its copy, one name a line, for cmp two at a time; and
    // the copies alone.
    const fsys::path pairs = root_ / "pairs.txt", copies = root_ / "copies.txt";
    // Needs the target that fresh has just set. Both streams are closed on return, which writes
    // out their buffers; the shell commands that read the two files must not start before that.
    const auto writePairs = [&] {
        std::ofstream both(pairs), alone(copies);
        for (const fsys::path& file : set.files) {
            both << file.string() << '\n' << (target / file.filename()).string() << '\n';
            alone << (target / file.filename()).string() << '\n';
        }
    };
    // The kernel drops clean pages only, so the commands below flush the copies with sync first.
    // Otherwise cmp or cat would read part of them from memory.
    const std::string dropCaches = "echo 3 > /proc/sys/vm/drop_caches";
    // Names are counted here, not contents. The folder is removed after the count so that the
    // copies of many rounds do not fill the disk; the next fresh flushes that deletion before its
    // clock starts.
    const auto expectCopied = [&](const std::string& who) {
        const std::size_t names = countNames(target);
        if (names != count)
            throw std::runtime_error(who + " left " + std::to_string(names) +
                                     " names in the target folder, expected " +
                                     std::to_string(count));
        fsys::remove_all(target);
    };
    // The command is put together in the preparation and not when the contender is made, since it
    // contains the target folder of the turn. make and name are copied into the lambdas because
    // they are parameters, gone once this returns.
    const auto shell = [&](const std::string& name, std::function<std::string()> make) {
        return Contender{name,
                         [&, make] {
                             fresh();
                             command = make();
                         },
                         [&] { return runShell(command); }, [&, name] { expectCopied(name); }};
    };
    // Splitting at newlines keeps names with spaces whole. The target is given before the sources,
    // so that xargs can append as many names as fit and start cp again for the rest.
    const auto cp = [&] {
        return "xargs -d '\\n' cp -n --preserve=timestamps -t " + shellQuoted(target.string()) +
               " < " + list;
    };

    // The run engine, reading its copies back or not; a run that reads them
    // back also gives the read back's own time.
    Contender readBack{"run engine's read back", {}, {}, {}};
    // Both hosts are declared ahead of the contenders, whose lambdas refer to them, and must live
    // until measure has returned.
    EngineHost host, unverifiedHost;
    unverifiedHost.verify = false;
    // The entries are set again for each turn because the run replaces them with its result lines,
    // which the check then reads. A second run over the old ones would be asked to copy files
    // named "OK - file: ...".
    const auto engineRun = [&](const std::string& name, EngineHost& runner) {
        return Contender{name,
                         [&] {
                             fresh();
                             runner.entries = listed;
                             runner.folder = u16(target);
                             runner.notices = 0;
                         },
                         [&] {
                             runner.copy();
                             return true;
                         },
                         [&, name] {
                             expectAllOk(
                                 runner.entries.size(), count,
                                 [&](std::size_t i) { return runner.entries[i]; }, name);
                             expectOneNotice(runner.notices, name);
                             expectCopied(name);
                             // readBack is not among the turns; it just collects these times so
                             // that the table can treat it like a contender. The check runs in the
                             // warm-up round too, so it gets one time more than the others, and
                             // the first is removed after measure.
                             if (runner.verify)
                                 readBack.times.push_back(
                                     ms(runner.noticed - runner.readBackStarted));
                         },
                         [&] { return ms(runner.noticed - runner.lastResult); }};
    };
    Contender engine = engineRun("run engine", host);
    Contender unverified = engineRun("run engine, --no-verify", unverifiedHost);
    Contender window{"window",
                     [&] {
                         // The list is loaded before fresh, so that whatever loading does is over
                         // when the file system is flushed. The folder comes last, as the target
                         // is not known until fresh has made it.
                         loadIntoWindow(set.list);
                         fresh();
                         dialogs_.folder = qstring(target);
                     },
                     [&] {
                         // The watch spans the click alone. The gap is stored in lastGap_ because
                         // measure asks for it after the check, by which time the window has
                         // handled other work.
                         gapWatch_.start();
                         window_.BitBtn2Click();
                         lastGap_ = gapWatch_.stop();
                         return true;
                     },
                     [&] {
                         expectWindowOk(count);
                         expectCopied("window");
                     },
                     {},
                     [&] { return lastGap_; }};
    Contender cpRun = shell("cp", cp);
    // The copy run ends by flushing the target's file system; cp does not.
    // The same flush after cp shows what that costs.
    Contender cpSynced =
        shell("cp + sync -f", [&] { return cp() + " && sync -f " + shellQuoted(target.string()); });
    Contender rsync = shell("rsync", [&] {
        // The list's paths are taken from the root folder, and without --no-relative rsync would
        // rebuild their folders below the target. The flat copy is what the other contenders make
        // and what expectCopied counts.
        return "rsync --files-from=" + list + " --no-relative --ignore-existing -t / " +
               shellQuoted(target.string());
    });
    // What checking the copies takes without the program: every pair
    // compared once no cache holds either.
    Contender cpCompared = shell("cp + sync -f + cmp", [&] {
        // Set while preparing, although the caches are dropped later by the command itself. What
        // matters is that the next turn's fresh sees it and reads the sources in again. The steps
        // are joined by &&, so cmp does not start if an earlier one fails.
        writePairs();
        dropped = true;
        return cp() + " && sync -f " + shellQuoted(target.string()) + " && " + dropCaches +
               " && xargs -d '\\n' -n 2 cmp < " + shellQuoted(pairs.string());
    });
    // The copies read back by cat, nothing cached: what the read back alone
    // is measured against.
    Contender cat{"cat of the copies",
                  [&] {
                      // Copying, flushing and dropping the caches belong to the preparation here,
                      // so that the clock covers the reading alone. fresh and writePairs must come
                      // first, as cp() and the list of copies both use the turn's target.
                      fresh();
                      writePairs();
                      runShell(cp() + " && sync -f " + shellQuoted(target.string()) + " && " +
                               dropCaches);
                      dropped = true;
                  },
                  [&] {
                      return runShell("xargs -d '\\n' cat < " + shellQuoted(copies.string()) +
                                      " > /dev/null");
                  },
                  [&] { expectCopied("cat of the copies"); }};

    std::vector<Contender*> turns = {&engine, &cpRun, &window, &cpSynced, &unverified,
                                     &cpCompared, &cat};
    if (!largeFiles)
        turns.push_back(&rsync);
    measure(job, turns, reps);
    // The warm-up round's is no measurement.
    if (!readBack.times.empty())
        readBack.times.erase(readBack.times.begin());

    // The first two rows compare with cp as people run it, the next two with a cp that also
    // flushes, which is nearer to the work done here. They carry no goal.
    table_.add(job, engine, cpRun);
    table_.add(job, window, cpRun);
    table_.add(job, engine, cpSynced);
    table_.add(job, window, cpSynced);
    table_.add(job + ", without the read back", unverified, cpSynced, Goal::Ratio, windowLimit);
    table_.add(job + ", read back", engine, cpCompared);
    table_.add(job + ", read back", window, cpCompared, Goal::Ratio, verifiedLimit);
    // The limit of 1.3 allows the engine's read back 30 % more than cat: with cat at 1000 ms, 1300
    // ms is still met.
    table_.add(job + ": the read back alone", readBack, cat, Goal::Ratio, 1.3);
    if (!largeFiles) {
        table_.add(job, engine, rsync);
        table_.add(job, window, rsync);
    }
    table_.addGap(job, window, 50);
}

// Photos copied onto a memory card: an exFAT image mounted through FUSE, as a
// desktop without the kernel's exfat driver mounts one. The copies must take
// their names in list order, which the card's folder keeps (it lists names in
// the order they were made). The same copy onto the temporary folder's own
// file system shows what the FUSE layer costs; `workerCounts` adds the run
// engine with so many workers.
void Bench::card(const std::string& job, const FileSet& set, const fsys::path& card,
                 const std::vector<std::size_t>& workerCounts, int reps) {
    const std::size_t count = set.files.size();
    const std::vector<std::u16string> listed =
        fennotra::listfile::allEntries(fennotra::listfile::loadListFile(u16(set.list)));
    // How the card lists names made one after the other in list order: made
    // so, empty, once. (exfat-fuse lists the newest first.)
    const auto namesAsListed = [](const fsys::path& folder) {
        std::vector<std::string> names;
        for (const auto& item : fsys::directory_iterator(folder))
            names.push_back(item.path().filename().string());
        return names;
    };
    const fsys::path probe = card / "probe";
    // The empty probe files show how this mount lists names that were made in list order,
    // whichever way round that is. Comparing with the result, instead of with the list itself,
    // keeps the check independent of the driver. The probe is removed to give its room back to the
    // photos.
    fsys::create_directory(probe);
    for (const fsys::path& file : set.files)
        std::ofstream(probe / file.filename()).flush();
    const std::vector<std::string> inListOrder = namesAsListed(probe);
    fsys::remove_all(probe);
    const std::string local = fileSystemOf(root_);
    int made = 0;
    fsys::path target;
    // Both file systems are flushed whichever one the turn writes to, so that work left over from
    // a turn on the other does not run into this one's time.
    const auto fresh = [&](const fsys::path& base) {
        target = base / "targets" / std::to_string(++made);
        fsys::create_directories(target);
        settleFileSystem(card);
        settle();
    };
    // The card's folder lists its names by the order they were made in.
    const auto expectCopied = [&](bool onCard, const std::string& who) {
        std::vector<std::string> names = namesAsListed(target);
        if (!onCard)
            std::sort(names.begin(), names.end());
        if (names.size() != count)
            throw std::runtime_error(who + " left " + std::to_string(names.size()) +
                                     " names in the target folder, expected " +
                                     std::to_string(count));
        if (onCard && names != inListOrder) {
            // The sizes were found equal above and the contents differ, so the first mismatch lies
            // inside both vectors and can be read. It names the first file that took its place in
            // the folder out of turn.
            const auto [found, expected] = std::mismatch(names.begin(), names.end(),
                                                         inListOrder.begin(), inListOrder.end());
            throw std::runtime_error(who + ": the card's folder lists " + *found + " where " +
                                     *expected + " comes in list order");
        }
        fsys::remove_all(target);
    };

    // The run engine with `workers` (0: its own choice), onto the card or not.
    std::vector<std::unique_ptr<EngineHost>> hosts;
    const auto engine = [&](const std::string& name, bool onCard, std::size_t workers,
                            bool verify = true) {
        // The hosts are held by pointer so that their addresses stay the same while the vector
        // grows; the lambdas below keep a reference to this one. hosts must therefore outlive the
        // contenders' turns.
        EngineHost& host = *hosts.emplace_back(std::make_unique<EngineHost>());
        host.verify = verify;
        return Contender{name,
                         [&, onCard] {
                             fresh(onCard ? card : root_);
                             host.entries = listed;
                             host.folder = u16(target);
                             host.notices = 0;
                         },
                         [&, workers] {
                             host.copy(workers);
                             return true;
                         },
                         [&, onCard, name] {
                             expectAllOk(
                                 host.entries.size(), count,
                                 [&](std::size_t i) { return host.entries[i]; }, name);
                             expectOneNotice(host.notices, name);
                             expectCopied(onCard, name);
                         }};
    };
    const std::string list = shellQuoted(set.list.string());
    const auto cpSynced = [&](const std::string& name, bool onCard) {
        // onCard and name are copied into the lambdas because they are parameters, while target is
        // captured by reference: it changes with every turn, and run and check must see the folder
        // that fresh has just made.
        return Contender{name, [&, onCard] { fresh(onCard ? card : root_); },
                         [&] {
                             const std::string folder = shellQuoted(target.string());
                             return runShell("xargs -d '\\n' cp -n --preserve=timestamps -t " +
                                             folder + " < " + list + " && sync -f " + folder);
                         },
                         [&, onCard, name] { expectCopied(onCard, name); }};
    };

    Contender window{"window",
                     [&] {
                         loadIntoWindow(set.list);
                         fresh(card);
                         dialogs_.folder = qstring(target);
                     },
                     [&] {
                         window_.BitBtn2Click();
                         return true;
                     },
                     [&] {
                         expectWindowOk(count);
                         expectCopied(true, "window");
                     }};
    Contender cardEngine = engine("run engine", true, 0);
    // A worker count of 0 is passed here as for the plain engine, so the two differ in the read
    // back alone.
    Contender cardUnverified = engine("run engine, --no-verify", true, 0, false);
    Contender cardCp = cpSynced("cp + sync -f", true);
    std::vector<Contender> withWorkers;
    withWorkers.reserve(workerCounts.size());
    for (const std::size_t workers : workerCounts)
        withWorkers.push_back(engine("run engine, " + std::to_string(workers) +
                                         (workers == 1 ? " worker" : " workers"),
                                     true, workers));
    Contender localEngine = engine("run engine on " + local, false, 0);
    Contender localCp = cpSynced("cp + sync -f on " + local, false);

    std::vector<Contender*> turns = {&cardEngine, &cardCp, &window, &localEngine, &localCp,
                                     &cardUnverified};
    // The pointers are taken once withWorkers is complete. An element added later could move the
    // contenders and leave turns pointing at freed memory.
    for (Contender& c : withWorkers)
        turns.push_back(&c);
    measure(job, turns, reps);

    table_.add(job, cardEngine, cardCp);
    for (const Contender& c : withWorkers)
        table_.add(job, c, cardCp);
    table_.add(job, window, cardCp);
    table_.add(job + ", without the read back", cardUnverified, cardCp, Goal::Ratio, 1.0);
    table_.add(job + ": the same onto " + local + " (no FUSE)", localEngine, localCp);
    // What FUSE costs each: its time on the card over its time without.
    const std::string cost = job + ": on the card against " + local + " (FUSE's cost)";
    // Here the reference column holds the same tool on the local file system, so the ratio is a
    // cost and not a comparison with another tool: 9000 ms on the card against 3000 ms without
    // prints 3.00.
    table_.add(cost, cardEngine, localEngine);
    table_.add(cost, cardCp, localCp);
}

// The list is loaded once and outlives the files: each turn deletes them and the next preparation
// writes them again under the same names, so listed and the command stay valid throughout.
void Bench::remove(const std::string& job, const FileSet& set, int reps) {
    const std::size_t count = set.files.size();
    const std::vector<std::u16string> listed =
        fennotra::listfile::allEntries(fennotra::listfile::loadListFile(u16(set.list)));
    // The tree is removed first because a deletion leaves the folders behind, and a failed one
    // might leave files. Flushing afterwards keeps the writing of thousands of new files out of
    // the time measured for deleting them.
    const auto recreate = [&] {
        fsys::remove_all(set.root);
        writeFileSet(set);
        settle();
    };
    const auto expectGone = [&](const std::string& who) {
        // Files are counted, not folders: neither rm -f over the list nor the runs are expected to
        // remove the folders that held them.
        const std::size_t left = countFilesBelow(set.root);
        if (left != 0)
            throw std::runtime_error(who + " left " + std::to_string(left) + " files undeleted");
    };
    const std::string command = "xargs -d '\\n' rm -f < " + shellQuoted(set.list.string());

    EngineHost host;
    Contender readBack{"run engine's read back", {}, {}, {}};
    Contender engine{"run engine",
                     [&] {
                         recreate();
                         host.entries = listed;
                         host.notices = 0;
                     },
                     [&] {
                         host.remove();
                         return true;
                     },
                     [&] {
                         expectAllOk(
                             host.entries.size(), count,
                             [&](std::size_t i) { return host.entries[i]; }, "run engine");
                         expectOneNotice(host.notices, "run engine");
                         expectGone("run engine");
                     }};
    Contender window{"window",
                     [&] {
                         // Loaded anew for each turn because the run turns the window's lines into
                         // results. It comes before recreate so that the flush is the last step
                         // before the clock.
                         loadIntoWindow(set.list);
                         recreate();
                     },
                     [&] {
                         gapWatch_.start();
                         window_.BitBtn3Click();
                         lastGap_ = gapWatch_.stop();
                         return true;
                     },
                     [&] {
                         expectWindowOk(count);
                         expectGone("window");
                     },
                     {},
                     [&] { return lastGap_; }};
    Contender rm{"rm", recreate, [&] { return runShell(command); }, [&] { expectGone("rm"); }};

    measure(job, {&engine, &rm, &window}, reps);
    table_.add(job, engine, rm);
    // The window has to finish in 0.6 of rm's time: if rm takes 500 ms, anything above 300 ms is a
    // miss.
    table_.add(job, window, rm, Goal::Ratio, 0.6);
    table_.addGap(job, window, 50);
}

void Bench::load(const std::string& job, const fsys::path& list, std::size_t lines, int reps) {
    const std::u16string path = u16(list);
    fennotra::listfile::EntryList entries;
    const auto expectLines = [&](std::size_t count, const std::string& who) {
        if (count != lines)
            throw std::runtime_error(who + " loaded " + std::to_string(count) +
                                     " lines, expected " + std::to_string(lines));
    };
    const std::string command = "wc -l " + shellQuoted(list.string());

    // Emptying entries while preparing frees the previous round's list off the clock. Left to the
    // assignment in run, freeing a million lines would count as loading time.
    Contender engine{"list loader", [&] { entries = {}; },
                     [&] {
                         entries = fennotra::listfile::loadListFile(path);
                         return true;
                     },
                     [&] { expectLines(entries.size(), "list loader"); }};
    // Timed until the loaded list has been painted.
    Contender window{"window", [&] { loadIntoWindow(emptyList_); },
                     [&] {
                         // Loading the empty list in the preparation does the same for the window:
                         // the old lines are gone before the clock starts.
                         loadIntoWindow(list);
                         return true;
                     },
                     [&] { expectLines(window_.entryCount(), "window"); }};
    // wc has to read the whole file and find its line ends, but keeps nothing, so it serves as a
    // yardstick. The goal on both rows is the fixed limit of one second, not the ratio.
    Contender wc{"wc -l", [] {}, [&] { return runShell(command); }, [] {}};

    measure(job, {&engine, &wc, &window}, reps);
    table_.add(job, engine, wc, Goal::UnderOneSecond);
    table_.add(job, window, wc, Goal::UnderOneSecond);
}

// ---- a run over a long list of files that are not there ---------------------

// This process's resident memory now and at its peak since the peak was last
// reset, in bytes.
std::size_t statusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        // The field is given with its colon, so "VmRSS:" matches one line. stoull skips the blanks
        // and stops before the unit: "VmRSS: 2048 kB" gives 2048, times 1024 is 2,097,152 bytes. A
        // field that is not there gives 0.
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(std::strlen(field))) * 1024;
    }
    return 0;
}

void resetPeakMemory() {
    // Writing 5 makes the kernel set VmHWM back to the present resident size. The peak read later
    // then belongs to what follows this call and not to an earlier, larger case. The temporary
    // stream writes its text out as it is destroyed, within this statement.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// fennotra-batch beside this program in the build folder.
fsys::path batchProgram() {
    // Goes up from the program to its folder and on to the build folder: /b/bench/bench_fennotra
    // leads to /b/app/batch/fennotra-batch. It depends on where this program lies, not on the
    // current folder.
    return fsys::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "batch" /
           "fennotra-batch";
}

// Runs `argv` with its output thrown away; its exit status and peak memory.
std::pair<int, std::size_t> runMeasured(const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("cannot start " + args[0]);
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv failed. The child has to leave with _exit, as exit would run this
        // process's exit handlers and flush its copied output buffers a second time. The caller
        // sees 127, the status a shell gives for a command it cannot find.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would mix in the shell
    // commands of earlier cases. A child ended by a signal has no exit status, so that counts as a
    // failure here.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        throw std::runtime_error(args[0] + " did not end by itself");
    return {WEXITSTATUS(status), static_cast<std::size_t>(usage.ru_maxrss) * 1024};
}

std::string peakText(std::size_t peak, std::size_t file) {
    char text[96];
    // For a peak of 150 MiB over a list of 60 MiB this gives "150.0 MiB, 2.50 x the list (60.0
    // MiB)". The file's size is the divisor, so the list must not be empty.
    std::snprintf(text, sizeof text, "%.1f MiB, %.2f x the list (%.1f MiB)", peak / 1048576.0,
                  static_cast<double>(peak) / static_cast<double>(file), file / 1048576.0);
    return text;
}

// A copy run over a list of files none of which exist: each line is replaced
// by its error, so what the run keeps of a million results shows. The
// command-line twin runs as a process of its own (its peak is the whole
// process's); the window's peak is what it holds above the window with an
// empty list, list included.
void Bench::missingRun(const std::string& job, const fsys::path& list, std::size_t lines,
                       int reps) {
    const std::size_t fileBytes = fsys::file_size(list);
    const fsys::path program = batchProgram();
    fsys::path target;
    std::vector<std::size_t> batchPeaks;
    std::vector<std::size_t> windowPeaks;
    std::size_t windowBase = 0;
    int status = 0;

    Contender batch{"fennotra-batch",
                    [&] { target = freshTarget(); },
                    [&] {
                        // Without the program beside this one the contender drops out and the
                        // window is still measured; missingRun leaves its rows out below.
                        if (!fsys::exists(program))
                            return false;
                        const auto [exit, peak] =
                            runMeasured({program.string(), "copy", list.string(), target.string()});
                        status = exit;
                        batchPeaks.push_back(peak);
                        return true;
                    },
                    [&] {
                        // A run in which every file is missing has to report failure, so 1 is the
                        // right outcome here and 0 would mean the errors went unnoticed. A program
                        // that could not be started gives 127 and fails this test too.
                        if (status != 1)
                            throw std::runtime_error("fennotra-batch ended with " +
                                                     std::to_string(status) + ", expected 1");
                    }};
    Contender window{"window",
                     [&] {
                         // The steps depend on each other: the window is emptied, freed memory is
                         // handed back to the kernel, the base is read, the peak is reset, and
                         // then the list is loaded. Without malloc_trim, memory kept from the
                         // previous round would raise the base and make the list look cheaper.
                         loadIntoWindow(emptyList_);
                         malloc_trim(0);
                         windowBase = statusBytes("VmRSS:");
                         resetPeakMemory();
                         loadIntoWindow(list);
                         target = freshTarget();
                         dialogs_.folder = qstring(target);
                     },
                     [&] {
                         window_.BitBtn2Click();
                         // Read straight after the run, before the check does work of its own. The
                         // peak cannot lie below the base in a normal round, since it was reset
                         // just after the base was read and the list came on top.
                         windowPeaks.push_back(statusBytes("VmHWM:") - windowBase);
                         return true;
                     },
                     [&] {
                         const std::size_t count = window_.entryCount();
                         // The count is compared first, and lines is at least 100, so count - 1
                         // does not wrap around. Looking at the last line is enough to show that
                         // the run went through to the end.
                         if (count != lines ||
                             window_.entry(count - 1).rfind(u"ERROR - file not found: ", 0) != 0)
                             throw std::runtime_error("window: the last line is no error");
                     }};
    measure(job, {&batch, &window}, reps);
    // There is no reference to compare with, so the figures go in as ready-made text, with the
    // verdict worked out here against fixed limits: 4 seconds, and three times the list file's
    // size.
    for (const auto* c : {&batch, &window}) {
        if (c->missing)
            continue;
        const double took = median(c->times);
        char text[32];
        std::snprintf(text, sizeof text, "%.1f ms", took);
        table_.addText(job, c->name, text, took <= 4000 ? "<= 4 s: met" : "<= 4 s: missed");
        std::vector<double> peaks;
        // The peaks are noted inside run, so they include the warm-up round: with three counted
        // rounds this is a median of four.
        for (const std::size_t p : c == &batch ? batchPeaks : windowPeaks)
            peaks.push_back(static_cast<double>(p));
        const auto peak = static_cast<std::size_t>(median(peaks));
        table_.addText(job + ": peak memory", c->name, peakText(peak, fileBytes),
                       peak <= 3 * fileBytes ? "<= 3 x the list: met" : "<= 3 x the list: missed");
    }
}

// ---- the machine -------------------------------------------------------------

std::string cpuModel() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        // The value starts two characters after the colon position, past the colon itself and the
        // blank that follows. Processors whose entry has no such line give "unknown".
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    }
    return "unknown";
}

// The type of the mount the folder lives on: the longest mount point above it.
std::string fileSystemOf(const fsys::path& folder) {
    // canonical resolves links and needs the folder to exist; it throws otherwise. The mount table
    // holds real paths, so a path through a link would be matched to the wrong mount.
    const std::string path = fsys::canonical(folder).string();
    std::ifstream in("/proc/self/mounts");
    std::string best, type = "unknown";
    for (std::string device, point, kind, rest; in >> device >> point >> kind;) {
        std::getline(in, rest);
        // The prefix has to end where a folder name ends, or /home would be taken to hold
        // /homework. The root is tested apart because its slash is already part of the prefix.
        const bool above =
            path.rfind(point, 0) == 0 &&
            (point == "/" || path.size() == point.size() || path[point.size()] == '/');
        // Equal lengths replace the earlier match: when two mounts share a point, the later one in
        // the table lies on top and is the one in use.
        if (above && point.size() >= best.size()) {
            best = point;
            type = kind;
        }
    }
    return type;
}

std::string loadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

std::string grouped(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the number of digits left is a multiple of three: for 10000
        // that is before the third digit, with three left, giving 10,000. The test for i > 0 keeps
        // one from leading 100000.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// 268,435,456 bytes read as 256 MiB. A size that is no whole number of MiB is given in KiB,
// rounded down.
std::string sizeText(std::size_t bytes) {
    if (bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes >> 10) + " KiB";
}

// The objects end in reverse order of their making: bench goes before the window it refers to, the
// window before the temporary folder, and the application last, as Qt's windows and timers need it
// while they exist. Keep that order when adding to them.
int run(const Options& options, const std::string& commandLine, int argc, char** argv) {
    // The window runs on the offscreen platform whatever display there is.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const TempFolder folder(options.dir);
    const fsys::path root = folder.path();
    const std::string loadBefore = loadAverage();

    auto owned = std::make_unique<ScriptedDialogs>();
    // Taken before ownership moves to the window. The object stays where it is on the heap, so the
    // reference holds for as long as the window does.
    ScriptedDialogs& dialogs = *owned;
    DrivenWindow window(std::move(owned));
    window.show();
    QCoreApplication::processEvents();
    Bench bench(root, window, dialogs);

    const double s = options.scale;
    const auto wanted = [&](const char* name) { return options.cases.count(name) > 0; };
    if (wanted("copy-small")) {
        std::fprintf(stderr, "making the small files\n");
        const FileSet set =
            planPictures(root / "small", scaled(10'000, s, 10), 4 << 10, 64 << 10, 1);
        writeFileSet(set);
        // The two limits are 0.75 for the engine without its read back and 0.6 for the window with
        // it. The large files below get 0.9 and 0.8, since there the disk decides more of the
        // time.
        bench.copy("copy " + grouped(set.files.size()) + " files of 4-64 KiB", set, options.reps,
                   0.75, 0.6, false);
    }
    if (wanted("copy-large")) {
        std::fprintf(stderr, "making the large files\n");
        // Rounded down to a multiple of 4096. At scale 0.005 the size is 1,342,177 bytes, which
        // becomes 1,339,392 and is shown as 1308 KiB. The least size of 64 KiB is such a multiple
        // itself, so rounding does not go below it.
        const std::size_t bytes = scaled(256 << 20, s, 64 << 10) & ~std::size_t{4095};
        const FileSet set = planPictures(root / "large", 4, bytes, bytes, 2);
        writeFileSet(set);
        bench.copy("copy 4 files of " + sizeText(bytes), set, options.largeReps, 0.9, 0.8, true);
    }
    if (wanted("card")) {
        // A few hundred photos; the card holds one copy of them at a time.
        const std::size_t low = scaled(1 << 20, s, 16 << 10), high = scaled(8 << 20, s, 64 << 10);
        const FileSet set = planPictures(root / "photos", scaled(200, s, 3), low, high, 4);
        std::size_t bytes = 0;
        for (const std::size_t size : set.sizes)
            bytes += size;
        // With both ends in whole MiB the unit is written once, as in "1-8 MiB". At --tiny both
        // ends fall to their least sizes and it reads "16 KiB-64 KiB".
        const std::string sizes = low % (1 << 20) == 0 && high % (1 << 20) == 0
                                      ? std::to_string(low >> 20) + "-" + sizeText(high)
                                      : sizeText(low) + "-" + sizeText(high);
        const std::string job = "copy " + grouped(set.files.size()) + " photos of " + sizes +
                                " onto an exFAT card (FUSE)";
        const fsys::path at = root / "card";
        fsys::create_directory(at);
        std::string whyNot;
        // The card gets the photos' size plus a quarter and 32 MiB for the file system's own
        // needs, and at least 64 MiB: 800 MiB of photos ask for 1032 MiB. It works because
        // expectCopied removes a turn's copies before the next turn starts.
        const auto mounted = fennotra::testing::ScratchMount::exfat(
            root / "card.img", at, std::max<std::size_t>(bytes / 4 * 5 + (32 << 20), 64 << 20),
            whyNot);
        // A machine that cannot mount the image still gets its other cases measured; the reason
        // goes into the table in place of a time. The photos are written after this test, so a
        // skipped case does not pay for them.
        if (!mounted) {
            std::fprintf(stderr, "%s: skipped: %s\n", job.c_str(), whyNot.c_str());
            bench.table().addText(job, "", "skipped: " + whyNot, "");
        } else {
            std::fprintf(stderr, "making the photos\n");
            writeFileSet(set);
            // The number of counted rounds is capped at three here, as copying onto the card is
            // slow; a lower --reps still holds.
            bench.card(job, set, at, options.cardWorkers, std::min(options.reps, 3));
        }
    }
    if (wanted("delete")) {
        // The files are planned but not written: Bench::remove writes them itself before each
        // turn.
        const FileSet set =
            planPictures(root / "delete", scaled(10'000, s, 10), 4 << 10, 64 << 10, 3);
        bench.remove("delete " + grouped(set.files.size()) + " files", set, options.reps);
    }
    if (wanted("load")) {
        std::fprintf(stderr, "making the list\n");
        const std::size_t lines = scaled(1'000'000, s, 100);
        const fsys::path list = root / "lista.txt";
        writeGeneratedList(list, lines);
        bench.load("load " + grouped(lines) + " lines", list, lines, options.reps);
    }

    if (wanted("missing-run")) {
        std::fprintf(stderr, "making the list of missing files\n");
        const std::size_t lines = scaled(1'000'000, s, 100);
        const fsys::path list = root / "saknade.txt";
        writeGeneratedList(list, lines);
        bench.missingRun("copy " + grouped(lines) + " missing files", list, lines,
                         std::min(options.reps, 3));
    }

    std::printf("Machine: %ld cores, %s; temporary folder on %s\n", sysconf(_SC_NPROCESSORS_ONLN),
                cpuModel().c_str(), fileSystemOf(root).c_str());
    std::printf("Load average before: %s, after: %s\n", loadBefore.c_str(), loadAverage().c_str());
    std::printf("Command: %s\n", commandLine.c_str());
    std::printf("Medians of %d rounds (%d for the large files), wall time of the whole job; "
                "reference commands timed as whole processes through /bin/sh.\n\n",
                options.reps, options.largeReps);
    // The results go to standard output, while the progress lines went to standard error, so the
    // table can be redirected to a file without them. A check that throws skips all of this, and
    // no partial table is printed.
    bench.table().print();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    fennotra::runs::allowEveryDescriptor(); // as the programs do
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s [--tiny] [--scale F] [--reps N] [--large-reps N]\n"
                     "       [--cases copy-small,copy-large,card,delete,load,missing-run]\n"
                     "       [--card-workers N,...] [--dir FOLDER]\n",
                     argv[0]);
        return 2;
    }
    // Put together before run is called, because QApplication may take options out of argv and the
    // report should show the command as it was typed.
    std::string commandLine = argv[0];
    for (int i = 1; i < argc; ++i)
        commandLine += std::string(" ") + argv[i];
    // Failed checks arrive here as exceptions and give exit code 1, apart from the 2 for a wrong
    // command line. Catching them also makes sure that the objects in run are destroyed on the way
    // out, which an uncaught exception would not guarantee.
    try {
        return run(*options, commandLine, argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_fennotra: %s\n", e.what());
        return 1;
    }
}
