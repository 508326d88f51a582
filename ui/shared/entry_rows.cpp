/*
 * Keeps the lines of a list and, beside them, two bit vectors that stay empty until a row is first
 * replaced.
 */
#include "ui/shared/entry_rows.h"

namespace fennotra::ui {

bool EntryRows::failed(std::size_t row) const {
    if (row < replaced_.size() && replaced_[row])
        return failed_[row];
    return runs::whatLineTells(lines_.at(row)) == runs::LineTells::Failure;
}

void EntryRows::replaceAll(listfile::EntryList lines) {
    lines_ = std::move(lines);
    // Bits left from the old list would mark rows of the new one.
    replaced_.clear();
    failed_.clear();
}

void EntryRows::replace(std::size_t row, const runs::EntryResult& result) {
    if (replaced_.empty()) {
        replaced_.resize(lines_.size());
        failed_.resize(lines_.size());
    }
    lines_.replace(row, runs::resultLine(result));
    replaced_[row] = true;
    failed_[row] = result.failed();
}

} // namespace fennotra::ui
