// The run frame and the two runs built on it.
#include "runs/runs.h"

#include "fs/fs.h"
#include "runs/entry_steps.h"
#include "runs/pipeline.h"
#include "text/utf8.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace fennotra::runs {

namespace {

const std::u16string kQuestionCaption = u"Fråga";

// Keeps the window busy for the life of the object and gives it back on every
// way out. leave() is the normal way out and lets a failure of the host reach
// the caller; the destructor covers unwinding, where a second failure must not
// replace (or, thrown from a destructor, terminate) the one already travelling.
class BusyGuard {
public:
    explicit BusyGuard(Host& host) : host_(host) { host_.enterBusy(); }
    ~BusyGuard() {
        if (!active_)
            return;
        try {
            host_.leaveBusy();
        } catch (...) {
        }
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    void leave() {
        active_ = false;
        host_.leaveBusy();
    }

private:
    Host& host_;
    bool active_ = true;
};

// Resets the bar and keeps the window busy while `work` goes over every
// entry; `start` runs before the first entry and `finish` after the last one.
template <typename Start, typename Finish>
void runFrame(Host& host, const EntryWork& work, Load load, const RunOptions& options,
              Start start, Finish finish) {
    host.setProgressPosition(0);
    host.setProgressMaximum(host.entryCount());
    BusyGuard busy(host);
    start();
    runEntries(host, host.entryCount(), work, workerCount(options.workers, load));
    finish();
    busy.leave();
    host.notify(u"Färdig!", u"Information");
}

// The done notice means the copies are on the medium, so a failed flush may
// not end quietly; the result lines stay, as each copy's data was on the
// medium before it took its name.
void flushCopies(const std::u16string& targetFolder, fs::WriteBack& writeBack) {
    const fs::Result flushed = writeBack.finish();
    if (!flushed)
        throw RunError("Cannot flush folder \"" + text::toUtf8(targetFolder) + "\". " +
                       text::toUtf8(fs::systemErrorText(flushed.error)));
}

} // namespace

void copyRun(Host& host, const RunOptions& options) {
    const std::optional<std::u16string> chosen = host.chooseFolder();
    if (!chosen)
        return;
    const std::u16string target = fs::withTrailingSeparator(*chosen);
    if (!host.confirm(u"Detta kopierar alla bilder i listan till " + target + u"\r\rFortsätta?",
                      kQuestionCaption))
        return;
    // The disk writes the copies while later ones are made; its thread starts
    // before the first copy and ends before the final flush, or with the run
    // on any other way out.
    fs::WriteBack writeBack;
    const EntryWork work = copyWork(target, &writeBack);
    // A copy killed half way leaves its hidden temporary behind; the next run
    // into the folder takes it away. A folder that cannot be listed keeps
    // them, which harms nothing, so the answer is not a failure of the run.
    const auto start = [&] {
        runOnWorker(host, [&] {
            fs::removeAbandonedTemporaries(target);
            writeBack.start(target);
        });
    };
    const auto flush = [&] { runOnWorker(host, [&] { flushCopies(target, writeBack); }); };
    runFrame(host, work, Load::Data, options, start, flush);
}

void deleteRun(Host& host, const RunOptions& options) {
    if (!host.confirm(u"Radera alla filer i listan?", kQuestionCaption))
        return;
    if (!host.confirm(u"OBS! Alla filer i listan raderas!\r\rFortsätta?", kQuestionCaption))
        return;
    runFrame(host, deleteWork(), Load::Metadata, options, [] {}, [] {});
}

void allowEveryDescriptor() {
#ifndef _WIN32
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

} // namespace fennotra::runs
