// The run engine's host for the command line: the list in memory, the
// result lines on standard output, the progress bar on standard error.
#pragma once

#include "app/batch/platform.h"
#include "app/batch/progress_bar.h"
#include "listfile/listfile.h"
#include "runs/host.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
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

// Thrown by the host's wait once the run is to stop: the engine then starts
// nothing new, finishes what is under way and shows what is done.
class Stopped : public std::runtime_error {
public:
    Stopped() : std::runtime_error("the run was stopped") {}
};

class ConsoleHost final : public runs::Host {
public:
    // `bar` may be null: no progress is shown. The bar runs from 0 to the
    // list's length.
    ConsoleHost(listfile::EntryList entries, ConsoleStream& out, ProgressBar* bar);

    std::size_t entryCount() override { return entries_.size(); }
    std::u16string entry(std::size_t index) override { return entries_.at(index); }
    // Writes every line whose turn has come: results print in list order,
    // whatever order they are made in. They reach the stream at once on a
    // terminal with the bar, else when the run waits or leaves its busy state.
    void replaceEntry(std::size_t index, runs::EntryResult result) override;

    void setProgressMaximum(std::size_t maximum) override;
    void setProgressPosition(std::size_t position) override;
    std::size_t progressPosition() override { return progress_.position(); }

    // The run is under way: the bar shows from enterBusy() until leaveBusy(),
    // which also writes out what waits in the stream's buffer.
    void enterBusy();
    void leaveBusy();

    // Throws Stopped once a stop was asked for or standard output's reader
    // has gone.
    void waitForEvents() override;
    void wake() override { signal_.wake(); }

    // Any thread: the run is to stop at its next wait.
    void requestStop();
    // After a stopped run: the lines of entries done behind one that was
    // never done, which list order has held back, in list order.
    void writeRemainingLines();

    // Result lines written so far, by kind; of the errors, the copies read
    // back wrong.
    std::size_t okCount() const { return okCount_; }
    std::size_t errorCount() const { return errorCount_; }
    std::size_t readBackErrorCount() const { return readBackErrorCount_; }

private:
    void startLines();
    void writeReadyLines();
    // Each entry's state until its line is written.
    enum class Row : unsigned char { Waiting, Succeeded, Failed, FailedReadBack };
    static Row rowOf(const runs::EntryResult& result);

    void writeLine(const std::u16string& line, Row row);

    listfile::EntryList entries_;
    std::vector<Row> rows_;
    std::size_t nextToWrite_ = 0;
    std::size_t okCount_ = 0;
    std::size_t errorCount_ = 0;
    std::size_t readBackErrorCount_ = 0;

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
