// The two ways the benchmark drives a run: the run engine over the smallest
// host it needs, and the real window with dialogs that answer at once.
#pragma once

#include "bench/support.h"
#include "runs/host.h"
#include "runs/runs.h"
#include "ui/qt/Dialogs.h"

#include <QString>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fennotra::bench {

// Entries in a vector, the folder given; each run driven as the window
// drives it once the questions are answered Yes.
class EngineHost final : public runs::Host {
public:
    std::vector<std::u16string> entries;
    std::u16string folder;
    int notices = 0;
    bool verify = true;
    // When the last entry got its result and when the done notice came: the
    // time between is what the run does after its loop (the flush).
    Clock::time_point lastResult;
    Clock::time_point noticed;
    // When the copies' read back began: its bar starts again at 0.
    Clock::time_point readBackStarted;

    void copy(std::size_t workers = 0) {
        startRun();
        runs::copyRun(*this, folder, {.workers = workers, .verify = verify});
        endRun();
    }
    void remove() {
        startRun();
        runs::deleteRun(*this);
        endRun();
    }

    std::size_t entryCount() override { return entries.size(); }
    std::u16string entry(std::size_t index) override { return entries.at(index); }
    void replaceEntry(std::size_t index, runs::EntryResult result) override {
        entries.at(index) = runs::resultLine(result);
        lastResult = Clock::now();
    }
    void setProgressMaximum(std::size_t maximum) override {
        progress_.setMaximum(maximum);
    }
    void setProgressPosition(std::size_t position) override {
        if (position == 0)
            readBackStarted = Clock::now();
        progress_.setPosition(position);
    }
    std::size_t progressPosition() override { return progress_.position(); }
    // No events: waits until the run's workers wake it.
    void waitForEvents() override {
        std::unique_lock lock(wakeMutex_);
        woken_.wait(lock, [this] { return wakePending_; });
        wakePending_ = false;
    }
    void wake() override {
        {
            const std::lock_guard lock(wakeMutex_);
            wakePending_ = true;
        }
        woken_.notify_one();
    }

private:
    void startRun() {
        progress_.setPosition(0);
        progress_.setMaximum(entries.size());
    }
    void endRun() {
        ++notices;
        noticed = Clock::now();
    }

    std::mutex wakeMutex_;
    std::condition_variable woken_;
    bool wakePending_ = false;
    runs::ProgressRange progress_;
};

// The user who picks the prepared list and folder and says Yes to everything.
class ScriptedDialogs final : public ui::Dialogs {
public:
    QString listFile;
    QString folder;
    int notices = 0;

    std::optional<QString> openListFile(QWidget*, const QString&) override { return listFile; }
    std::optional<QString> saveListFile(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseFolder(QWidget*) override { return folder; }
    bool confirm(QWidget*, const QString&, const QString&) override { return true; }
    void notify(QWidget*, const QString&, const QString&) override { ++notices; }
    void showFailure(QWidget*, const QString&, const QString&) override {}
};

} // namespace fennotra::bench
