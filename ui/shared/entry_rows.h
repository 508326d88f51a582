// The entry list as a window keeps it: each row's line, and for a row a run
// replaced, whether its result is a failure, which the window shows in red.
// A row no run replaced may be a line of a report loaded back, which tells
// for itself (runs::whatLineTells).
#pragma once

#include "listfile/listfile.h"
#include "runs/entry_result.h"

#include <cstddef>
#include <string>
#include <vector>

namespace fennotra::ui {

class EntryRows {
public:
    std::size_t size() const { return lines_.size(); }
    // Throws std::out_of_range for a row past the end.
    std::u16string at(std::size_t row) const { return lines_.at(row); }
    bool failed(std::size_t row) const;

    void replaceAll(listfile::EntryList lines);
    void replace(std::size_t row, const runs::EntryResult& result);

private:
    listfile::EntryList lines_;
    // Sized at the first replacement: one bit each for "a run replaced it"
    // and "its result failed".
    std::vector<bool> replaced_;
    std::vector<bool> failed_;
};

} // namespace fennotra::ui
