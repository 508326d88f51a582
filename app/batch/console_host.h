// The run engine's host for the command line: the list in memory, the
// answers given on the command line, the result lines on standard output.
#pragma once

#include "app/batch/platform.h"
#include "app/batch/progress_bar.h"
#include "listfile/listfile.h"
#include "runs/host.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fennotra::batch {

// waitForEvents() and wake() for a host without an event loop: a wait ends
// when a wake came since the last wait ended, or when one comes.
class WakeSignal {
public:
    void wait();
    void wake();

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool pending_ = false;
};

// What the user said on the command line instead of answering dialogs.
struct Answers {
    std::optional<std::u16string> folder; // the copy's FOLDER
    bool yes = false;                     // every confirmation
};

// Thrown by the host's wait once the run is to stop: the engine then starts
// nothing new, finishes what is under way and shows what is done.
class Stopped : public std::runtime_error {
public:
    Stopped() : std::runtime_error("the run was stopped") {}
};

class ConsoleHost final : public runs::Host {
public:
    // `bar` may be null: no progress is shown.
    ConsoleHost(listfile::EntryList entries, Answers answers, ConsoleStream& out, ProgressBar* bar);

    std::size_t entryCount() override { return entries_.size(); }
    std::u16string entry(std::size_t index) override { return entries_.at(index); }
    // Writes every line whose turn has come: results print in list order,
    // whatever order they are made in. They reach the stream at once on a
    // terminal with the bar, else when the run waits or leaves its busy state.
    void replaceEntry(std::size_t index, std::u16string text) override;

    void setProgressMaximum(std::size_t maximum) override;
    void setProgressPosition(std::size_t position) override;
    std::size_t progressPosition() override { return progress_.position(); }

    void enterBusy() override;
    void leaveBusy() override;

    // Throws Stopped once a stop was asked for or standard output's reader
    // has gone.
    void waitForEvents() override;
    void wake() override { signal_.wake(); }

    // Any thread: the run is to stop at its next wait.
    void requestStop();
    // After a stopped run: the lines of entries done behind one that was
    // never done, which list order has held back, in list order.
    void writeRemainingLines();

    std::optional<std::u16string> chooseFolder() override { return answers_.folder; }
    bool confirm(const std::u16string&, const std::u16string&) override { return answers_.yes; }
    void notify(const std::u16string&, const std::u16string&) override {}

    // Result lines written so far, by kind.
    std::size_t okCount() const { return okCount_; }
    std::size_t errorCount() const { return errorCount_; }

private:
    void startLines();
    void writeReadyLines();
    void writeLine(const std::u16string& line);

    listfile::EntryList entries_;
    std::vector<bool> replaced_;
    std::size_t nextToWrite_ = 0;
    std::size_t okCount_ = 0;
    std::size_t errorCount_ = 0;

    Answers answers_;
    ConsoleStream& out_;
    ProgressBar* bar_;
    // The bar shares the terminal with the result lines: it steps aside for them.
    bool barSharesLine_;
    bool busy_ = false;
    runs::ProgressRange progress_;
    WakeSignal signal_;
    std::atomic<bool> stopRequested_{false};
};

} // namespace fennotra::batch
