#include "app/batch/console_host.h"

#include "runs/result_line.h"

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

ConsoleHost::ConsoleHost(listfile::EntryList entries, Answers answers, ConsoleStream& out,
                         ProgressBar* bar)
    : entries_(std::move(entries)), replaced_(entries_.size(), false), answers_(std::move(answers)),
      out_(out), bar_(bar), barSharesLine_(bar != nullptr && out.isTerminal()) {}

void ConsoleHost::replaceEntry(std::size_t index, std::u16string text) {
    entries_.replace(index, std::move(text));
    replaced_[index] = true;
    writeReadyLines();
}

void ConsoleHost::writeReadyLines() {
    if (nextToWrite_ == replaced_.size() || !replaced_[nextToWrite_])
        return;
    if (barSharesLine_)
        bar_->clear();
    for (; nextToWrite_ < replaced_.size() && replaced_[nextToWrite_]; ++nextToWrite_)
        writeLine(entries_.at(nextToWrite_));
    // A reader at the other end of a pipe sees each line when it is done. The
    // bar comes back at its next turn.
    out_.flush();
}

void ConsoleHost::writeLine(const std::u16string& line) {
    if (runs::isOkLine(line))
        ++okCount_;
    else if (runs::isErrorLine(line))
        ++errorCount_;
    out_.write(outputBytes(line) + "\n");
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
    if (bar_)
        bar_->finish();
}

void ConsoleHost::waitForEvents() {
    // Lines already written must not wait behind a long copy.
    out_.flush();
    signal_.wait();
}

} // namespace fennotra::batch
