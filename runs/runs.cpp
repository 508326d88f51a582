// The run frame and the two runs built on it.
#include "runs/runs.h"

#include "fs/fs.h"
#include "text/utf8.h"

namespace fennotra::runs {

namespace {

const std::u16string kQuestionCaption = u"Fråga";

// Keeps the window busy for the life of the object and gives it back on every
// way out. leave() is the normal way out and lets a failure of the host reach
// the caller; the destructor covers unwinding, where a second failure must not
// replace (or, thrown from a destructor, terminate) the one already travelling.
class BusyState {
public:
    explicit BusyState(Host& host) : host_(host) { host_.enterBusy(); }
    ~BusyState() {
        if (!active_)
            return;
        try {
            host_.leaveBusy();
        } catch (...) {
        }
    }
    BusyState(const BusyState&) = delete;
    BusyState& operator=(const BusyState&) = delete;

    void leave() {
        active_ = false;
        host_.leaveBusy();
    }

private:
    Host& host_;
    bool active_ = true;
};

void advanceProgress(Host& host) {
    host.setProgressPosition(host.progressPosition() + 1);
}

// Walks the list once, replacing each entry by what `step` makes of its index;
// `finish` runs after the last entry while the window is still busy.
template <typename Step, typename Finish> void runFrame(Host& host, Step step, Finish finish) {
    host.setProgressPosition(0);
    host.setProgressMaximum(host.entryCount());
    BusyState busy(host);
    const std::size_t count = host.entryCount();
    for (std::size_t i = 0; i < count; ++i)
        host.replaceEntry(i, step(i));
    finish();
    busy.leave();
    host.notify(u"Färdig!", u"Information");
}

// "Done" promises the copies are on the medium, so a failed flush may not end
// quietly; the result lines stay, as each copy itself succeeded.
void flushCopies(const std::u16string& targetFolder) {
    const fs::Result flushed = fs::flushFolder(targetFolder);
    if (!flushed)
        throw RunError(text::toUtf8(fs::systemErrorText(flushed.error)));
}

} // namespace

void copyRun(Host& host, const RunOptions&) {
    const std::optional<std::u16string> chosen = host.chooseFolder();
    if (!chosen)
        return;
    const std::u16string target = fs::withTrailingSeparator(*chosen);
    if (!host.confirm(u"Detta kopierar alla bilder i listan till " + target + u"\r\rFortsätta?",
                      kQuestionCaption))
        return;
    const auto step = [&](std::size_t i) {
        host.wake();
        host.waitForEvents();
        advanceProgress(host);
        return copyEntry(host.entry(i), target);
    };
    runFrame(host, step, [&] { flushCopies(target); });
}

void deleteRun(Host& host, const RunOptions&) {
    if (!host.confirm(u"Radera alla filer i listan?", kQuestionCaption))
        return;
    if (!host.confirm(u"OBS! Alla filer i listan raderas!\r\rFortsätta?", kQuestionCaption))
        return;
    // No event handling here: the window stays still until the last delete.
    const auto step = [&](std::size_t i) {
        std::u16string entry = host.entry(i);
        advanceProgress(host);
        return deleteEntry(entry);
    };
    runFrame(host, step, [] {});
}

} // namespace fennotra::runs
