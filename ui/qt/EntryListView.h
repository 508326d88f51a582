// ListBox1: the entry list as the window shows it. Rows keep one height and
// lines are cut at the right edge, and a result line that tells of a failure
// stands out.
#pragma once

#include <QListView>
#include <cstddef>
#include <optional>

namespace fennotra::ui {

class EntryListModel;

class EntryListView final : public QListView {
    Q_OBJECT
public:
    EntryListView(EntryListModel* entries, QWidget* parent = nullptr);

    std::optional<std::size_t> selectedRow() const;

protected:
    // An empty list has no row to carry the focus: it shows the focus mark
    // where the first row would be, so that Tab is seen to have reached it.
    void paintEvent(QPaintEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override;

private:
    bool mayShow(int row);

    // The rows the viewport showed when last worked out, and for which scroll
    // position, height and length; worked out again after each paint.
    struct ShownRows {
        int scroll, height, count, first, last;
    };
    std::optional<ShownRows> shown_;
    EntryListModel* entries_;
};

} // namespace fennotra::ui
