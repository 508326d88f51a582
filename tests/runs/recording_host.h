// A window stand-in for the runs: records every call but wake() as a readable
// line, answers the questions from a script and keeps a progress bar like a
// real one. wake() comes from the run's workers.
#pragma once

#include "runs/host.h"
#include "text/utf8.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fennotra::testing {

// What the window throws when something unexpected happens inside it.
class HostFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RecordingHost final : public runs::Host {
public:
    std::vector<std::u16string> entries;
    runs::ProgressRange bar;
    bool busy = false;

    std::optional<std::u16string> chosenFolder; // nothing: the user cancels
    std::deque<bool> answers;                   // one per confirmation, in order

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
    void replaceEntry(std::size_t index, std::u16string text) override {
        record("replace(" + std::to_string(index) + ", " + text::toUtf8(text) + ")");
        entries.at(index) = std::move(text);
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
    void enterBusy() override {
        record("enterBusy");
        busy = true;
    }
    void leaveBusy() override {
        record("leaveBusy");
        busy = false;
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
    std::optional<std::u16string> chooseFolder() override {
        record("chooseFolder");
        return chosenFolder;
    }
    bool confirm(const std::u16string& text, const std::u16string& caption) override {
        record(boxCall("confirm", text, caption));
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text::toUtf8(text);
            return false;
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void notify(const std::u16string& text, const std::u16string& caption) override {
        record(boxCall("notify", text, caption));
    }

    static std::string boxCall(const std::string& kind, const std::u16string& text,
                               const std::u16string& caption) {
        return kind + "(" + text::toUtf8(text) + " | " + text::toUtf8(caption) + ")";
    }

private:
    void record(std::string call) {
        calls.push_back(call);
        if (onCall)
            onCall(call);
        for (const std::string& failing : failingCalls) {
            if (call.rfind(failing, 0) == 0)
                throw HostFailure("window failed at " + failing);
        }
    }

    std::mutex wakeMutex_;
    std::condition_variable woken_;
    bool wakePending_ = false;
};

} // namespace fennotra::testing
