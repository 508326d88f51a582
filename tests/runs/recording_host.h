// A stand-in for whoever drives a run: records every call but wake() as a
// readable line, keeps each entry's line and a progress bar like a real one.
// wake() comes from the run's workers. Built on any interface that is a
// runs::Host, so that a window fake records the same way.
#pragma once

#include "runs/host.h"
#include "text/utf8.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace fennotra::testing {

// What the window throws when something unexpected happens inside it.
class HostFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename Interface> class RecordingHostOf : public Interface {
public:
    std::vector<std::u16string> entries;
    runs::ProgressRange bar;

    std::vector<std::string> calls;
    std::vector<std::string> failingCalls;          // calls starting so throw HostFailure
    std::function<void(const std::string&)> onCall; // side effects of the window
    std::function<void()> onWake;                   // on a worker thread

    std::size_t entryCount() override {
        record("entryCount");
        return entries.size();
    }
    std::u16string entry(std::size_t index) override {
        record("entry(" + std::to_string(index) + ")");
        return entries.at(index);
    }
    void replaceEntry(std::size_t index, runs::EntryResult result) override {
        std::u16string line = runs::resultLine(result);
        record("replace(" + std::to_string(index) + ", " + text::toUtf8(line) + ")");
        entries.at(index) = std::move(line);
    }
    void setProgressMaximum(std::size_t value) override {
        record("max=" + std::to_string(value));
        bar.setMaximum(value);
    }
    void setProgressPosition(std::size_t value) override {
        record("position=" + std::to_string(value));
        bar.setPosition(value);
    }
    std::size_t progressPosition() override {
        record("position?");
        return bar.position();
    }
    // Waits as a window with no events would, until woken.
    void waitForEvents() override {
        record("waitForEvents");
        std::unique_lock lock(wakeMutex_);
        woken_.wait(lock, [this] { return wakePending_; });
        wakePending_ = false;
    }
    void wake() override {
        if (onWake)
            onWake();
        {
            const std::lock_guard lock(wakeMutex_);
            wakePending_ = true;
        }
        woken_.notify_one();
    }

protected:
    void record(std::string call) {
        calls.push_back(call);
        if (onCall)
            onCall(call);
        for (const std::string& failing : failingCalls) {
            if (call.rfind(failing, 0) == 0)
                throw HostFailure("window failed at " + failing);
        }
    }

private:
    std::mutex wakeMutex_;
    std::condition_variable woken_;
    bool wakePending_ = false;
};

class RecordingHost final : public RecordingHostOf<runs::Host> {};

} // namespace fennotra::testing
