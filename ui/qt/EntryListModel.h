// The entry list behind ListBox1. The entries live here once, in the compact
// form the loader gives them; the view gets a QString only for the rows it
// shows, so a list of a million lines loads and scrolls at once.
#pragma once

#include "listfile/listfile.h"
#include "runs/entry_result.h"
#include "ui/shared/entry_rows.h"

#include <QAbstractListModel>
#include <cstddef>
#include <string>

namespace fennotra::ui {

class EntryListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // A row's data under this role: true where its line tells of a failure.
    static constexpr int FailedRole = Qt::UserRole;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    std::size_t size() const { return entries_.size(); }
    // Throws std::out_of_range for a row past the end.
    std::u16string at(std::size_t row) const { return entries_.at(row); }

    // Replaces the whole list. Views lose their selection and scroll position.
    // Throws when the list is longer than a view can show, leaving it as it was.
    void replaceAll(listfile::EntryList entries);

    // Replaces one row by its result's line, in place; selections stay and
    // only that row repaints.
    void replace(std::size_t row, const runs::EntryResult& result);

private:
    EntryRows entries_;
};

} // namespace fennotra::ui
