// The two runs, built on the engine.
#include "runs/runs.h"

#include "fs/fs.h"
#include "runs/copy_work.h"
#include "runs/delete_work.h"
#include "runs/pipeline.h"
#include "runs/verify_work.h"
#include "text/utf8.h"

#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace fennotra::runs {

namespace {

// A run's driver shows "done" once it returns, which for a copy means the
// copies are on the medium, so a failed flush may not end quietly; the
// result lines stay, as each copy's data was on the medium before it took
// its name.
void flushCopies(const std::u16string& targetFolder, fs::WriteBack& writeBack) {
    const fs::Result flushed = writeBack.finish();
    if (!flushed)
        throw RunError("Cannot flush folder \"" + text::toUtf8(targetFolder) + "\". " +
                       text::toUtf8(fs::systemErrorText(flushed.error)));
}

} // namespace

void copyRun(Host& host, const std::u16string& targetFolder, const RunOptions& options) {
    const std::u16string target = fs::withTrailingSeparator(targetFolder);
    // The disk writes the copies while later ones are made; its thread starts
    // before the first copy and ends before the final flush, or with the run
    // on any other way out.
    fs::WriteBack writeBack;
    const std::size_t count = host.entryCount();
    CopyProofs proofs(options.verify ? count : 0);
    const EntryWork work = copyWork(target, &writeBack, options.verify ? &proofs : nullptr);
    // A copy killed half way leaves its hidden temporary behind; the next run
    // into the folder takes it away. A folder that cannot be listed keeps
    // them, which harms nothing, so the answer is not a failure of the run.
    runOnWorker(host, [&] {
        fs::removeAbandonedTemporaries(target);
        writeBack.start(target);
    });
    const std::size_t workers = workerCount(options.workers, Load::Data);
    if (!options.verify) {
        runEntries(host, count, work, workers);
        runOnWorker(host, [&] { flushCopies(target, writeBack); });
        return;
    }
    HeldCopies held(host);
    try {
        runEntries(held, count, work, workers);
        runOnWorker(host, [&] {
            flushCopies(target, writeBack);
            writeBack.dropMediumCache();
        });
    } catch (...) {
        held.release();
        throw;
    }
    const std::vector<MadeCopy> copies = held.toReadBack(proofs);
    const std::size_t differing =
        verifyCopies(host, copies, workerCount(options.workers, Load::Reads),
                     [](const std::u16string& path) { return fs::readBack(path); });
    // The copies found wrong went; that too should survive a pulled card, or
    // a rerun would find a wrong copy under its name. Their lines say ERROR
    // whatever this flush finds.
    if (differing > 0)
        runOnWorker(host, [&] { fs::flushFolder(target); });
}

void deleteRun(Host& host, const RunOptions& options) {
    runEntries(host, host.entryCount(), deleteWork(), workerCount(options.workers, Load::Metadata));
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
