#include "ui/qt/EntryListModel.h"

#include "text/utf8.h"

#include <limits>
#include <stdexcept>

namespace fennotra::ui {

int EntryListModel::rowCount(const QModelIndex& parent) const {
    // A list has no children below its rows.
    if (parent.isValid())
        return 0;
    return static_cast<int>(entries_.size());
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if ((role != Qt::DisplayRole && role != FailedRole) || !index.isValid() ||
        index.parent().isValid())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= entries_.size())
        return {};
    if (role == FailedRole)
        return entries_.failed(row);
    // The entry keeps the bytes a legacy name held; the row shows U+FFFD there.
    std::u16string shown = entries_.at(row);
    text::replaceUnpairedSurrogates(shown);
    return QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size()));
}

void EntryListModel::replaceAll(listfile::EntryList entries) {
    // Rows are ints in the views.
    if (entries.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("Unable to insert a line");
    beginResetModel();
    entries_.replaceAll(std::move(entries));
    endResetModel();
}

void EntryListModel::replace(std::size_t row, const runs::EntryResult& result) {
    entries_.replace(row, result);
    const QModelIndex changed = index(static_cast<int>(row));
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

} // namespace fennotra::ui
