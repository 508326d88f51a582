// ListBox1: the entry list as the window shows it. Rows keep one height and
// lines are cut at the right edge, a result line that tells of a failure
// stands out, and a line or the whole list goes to the clipboard.
#pragma once

#include <QListView>

namespace fennotra::ui {

class EntryListModel;

class EntryListView final : public QListView {
    Q_OBJECT
public:
    EntryListView(EntryListModel* entries, QWidget* parent = nullptr);

    // The selected line to the clipboard; nothing without a selection.
    void copySelectedLine();
    // Every line to the clipboard, each ended by a line feed.
    void copyAllLines();
    bool hasSelectedLine() const;

protected:
    // An empty list has no row to carry the focus: it shows the focus mark
    // where the first row would be, so that Tab is seen to have reached it.
    void paintEvent(QPaintEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override;

private:
    EntryListModel* entries_;
};

} // namespace fennotra::ui
