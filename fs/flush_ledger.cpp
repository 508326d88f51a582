// The flushes' ledger (flush_ledger.h).
#include "fs/flush_ledger.h"

#include <algorithm>

namespace fennotra::fs {

std::uint64_t FlushLedger::stage(Ticket copy) {
    const std::uint64_t turn = ++staged_;
    // Still being written when a flush failed: that flush may have taken
    // some of its pages, and their error with them.
    if (copy.failuresBefore < failures_.size())
        failed_.push_back({turn - 1, turn, failures_[copy.failuresBefore]});
    return turn;
}

void FlushLedger::flushEnded(const Flush& flush, int error) {
    covered_ = std::max(covered_, flush.upTo);
    if (error == 0)
        return;
    // Those that became complete while it ran are not covered yet, but were
    // written out with it.
    failed_.push_back({flush.from, staged_, error});
    failures_.push_back(error);
}

int FlushLedger::verdict(std::uint64_t turn) const {
    for (const Failed& f : failed_)
        if (turn > f.from && turn <= f.last)
            return f.error;
    return 0;
}

} // namespace fennotra::fs
