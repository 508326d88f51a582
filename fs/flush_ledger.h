// Which copies a run's flushes have put on the medium, and which a failed
// flush may have lost. No threads and no system calls: its owner
// (flushes_posix.h) holds the lock and makes the calls.
//
// A flush writes out whatever is dirty on the file system when it runs, not
// only the copies complete when it began: pages of copies still being
// written go out with it, and their write-back error is told once, to that
// flush. A later flush that covers such a copy then finds nothing wrong. So a
// failed flush fails every copy whose data it may have written: those it
// covered, those that became complete while it ran, and those still being
// written when it ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fennotra::fs {

class FlushLedger {
public:
    // A copy that has begun to write its data.
    struct Ticket {
        std::size_t failuresBefore = 0;
    };
    // What one flush covers: the turns after `from` up to `upTo`.
    struct Flush {
        std::uint64_t from = 0;
        std::uint64_t upTo = 0;
    };

    Ticket begin() const { return {failures_.size()}; }
    // The copy's data is complete: its turn in the order the flushes cover.
    std::uint64_t stage(Ticket copy);

    Flush flushBegins() const { return {covered_, staged_}; }
    void flushEnded(const Flush& flush, int error);

    std::uint64_t staged() const { return staged_; }
    std::uint64_t covered() const { return covered_; }
    bool covers(std::uint64_t turn) const { return turn <= covered_; }
    // Once covers(turn): 0, or the error of a failed flush that may have
    // written the copy's data.
    int verdict(std::uint64_t turn) const;

private:
    struct Failed {
        std::uint64_t from = 0; // turns after it...
        std::uint64_t last = 0; // ...up to this one
        int error = 0;
    };

    std::uint64_t staged_ = 0;
    std::uint64_t covered_ = 0;
    std::vector<int> failures_; // each failed flush's error, in the order they ended
    std::vector<Failed> failed_; // few, or the card is failing
};

} // namespace fennotra::fs
