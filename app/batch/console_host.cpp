#include "app/batch/console_host.h"

#include <algorithm>

namespace fennotra::batch {

void WakeSignal::wait() {
    std::unique_lock lock(mutex_);
    woken_.wait(lock, [this] { return pending_; });
    pending_ = false;
}

void WakeSignal::wake() {
    {
        const std::lock_guard lock(mutex_);
        pending_ = true;
    }
    woken_.notify_one();
}

ConsoleHost::ConsoleHost(listfile::EntryList entries, ConsoleStream& out, ProgressBar* bar)
    : entries_(std::move(entries)), rows_(entries_.size(), Row::Waiting), out_(out), bar_(bar),
      barSharesLine_(bar != nullptr && out.isTerminal()) {
    progress_.setMaximum(entries_.size());
}

void ConsoleHost::replaceEntry(std::size_t index, runs::EntryResult result) {
    std::u16string line = runs::resultLine(result);
    // The usual case, the next line in order, is written from the text at
    // hand rather than read back from the list.
    const Row row = rowOf(result);
    if (index == nextToWrite_) {
        startLines();
        writeLine(line, row);
        ++nextToWrite_;
    }
    entries_.replace(index, std::move(line));
    rows_[index] = row;
    writeReadyLines();
}

void ConsoleHost::startLines() {
    if (barSharesLine_)
        bar_->clear();
}

void ConsoleHost::writeReadyLines() {
    if (nextToWrite_ < rows_.size() && rows_[nextToWrite_] != Row::Waiting) {
        startLines();
        for (; nextToWrite_ < rows_.size() && rows_[nextToWrite_] != Row::Waiting; ++nextToWrite_)
            writeLine(entries_.at(nextToWrite_), rows_[nextToWrite_]);
    }
    // On a terminal the bar comes back on its line at its next turn, so the
    // lines go out first. Elsewhere they wait in the stream's buffer until the
    // run waits for its workers (a few times a second at least) or ends: one
    // write for many lines instead of one each.
    if (barSharesLine_)
        out_.flush();
}

ConsoleHost::Row ConsoleHost::rowOf(const runs::EntryResult& result) {
    if (result.failedReadBack())
        return Row::FailedReadBack;
    return result.failed() ? Row::Failed : Row::Succeeded;
}

void ConsoleHost::writeLine(const std::u16string& line, Row row) {
    ++(row == Row::Succeeded ? okCount_ : errorCount_);
    if (row == Row::FailedReadBack)
        ++readBackErrorCount_;
    std::string bytes = outputBytes(line);
    bytes += '\n';
    out_.write(bytes);
}

void ConsoleHost::setProgressMaximum(std::size_t maximum) {
    progress_.setMaximum(maximum);
}

void ConsoleHost::setProgressPosition(std::size_t position) {
    progress_.setPosition(position);
    if (bar_ && busy_)
        bar_->show(progress_.position(), progress_.maximum());
}

// The bar is there for the time of the run only.
void ConsoleHost::enterBusy() {
    busy_ = true;
    if (bar_)
        bar_->show(progress_.position(), progress_.maximum());
}

void ConsoleHost::leaveBusy() {
    busy_ = false;
    out_.flush();
    if (bar_)
        bar_->finish();
}

void ConsoleHost::waitForEvents() {
    // Lines already written must not wait behind a long copy: a reader at the
    // other end of a pipe sees each line soon after it is done.
    out_.flush();
    // While copies' lines wait for their read back nothing is written that
    // would tell.
    out_.lookForReader();
    const auto stopIfAsked = [this] {
        if (stopRequested_ || out_.readerGone())
            throw Stopped();
    };
    stopIfAsked();
    signal_.wait();
    stopIfAsked();
}

void ConsoleHost::requestStop() {
    stopRequested_ = true;
    signal_.wake();
}

void ConsoleHost::writeRemainingLines() {
    for (std::size_t i = nextToWrite_; i < rows_.size(); ++i) {
        if (rows_[i] == Row::Waiting)
            continue;
        startLines();
        writeLine(entries_.at(i), rows_[i]);
    }
    nextToWrite_ = rows_.size();
    out_.flush();
}

} // namespace fennotra::batch
