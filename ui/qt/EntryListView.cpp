#include "ui/qt/EntryListView.h"

#include "ui/qt/EntryListModel.h"
#include "ui/shared/error_line_colour.h"

#include <QAccessible>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

namespace fennotra::ui {

namespace {

// A result line that tells of a failure, in the shared red and bold.
class ResultLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(EntryListModel::FailedRole).toBool())
            return;
        const QColor base = option->palette.color(QPalette::Base);
        const Rgb red = errorLineColourOn({base.red(), base.green(), base.blue()});
        option->palette.setColor(QPalette::Text, QColor(red.red, red.green, red.blue));
        option->font.setBold(true);
    }
};

} // namespace

EntryListView::EntryListView(EntryListModel* entries, QWidget* parent)
    : QListView(parent), entries_(entries) {
    setModel(entries_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setItemDelegate(new ResultLineDelegate(this));
}

// Every row is as high as the first and lines are cut at the right edge, so
// a replaced line never moves another row: it is repainted alone. QListView
// itself would lay out every row again for each replaced line, which makes a
// run over a long list slow down with the square of its length. A run also
// replaces thousands of rows between two paints, nearly all off screen, and
// Qt works out each one's place only to find that; such a row is only
// announced to assistive technology.
void EntryListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    if (topLeft != bottomRight || !topLeft.isValid() || mayShow(topLeft.row())) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setLastRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastColumn(topLeft.column());
        QAccessible::updateAccessibility(&event);
    }
}

// Errs towards showing: where a row at the edge cannot be found, every row
// from there on counts as shown.
bool EntryListView::mayShow(int row) {
    const int scroll = verticalScrollBar()->value();
    const int height = viewport()->height();
    const int count = model()->rowCount();
    if (!shown_ || shown_->scroll != scroll || shown_->height != height || shown_->count != count) {
        const QModelIndex first = indexAt(QPoint(0, 0));
        const QModelIndex last = indexAt(QPoint(0, height - 1));
        shown_ = ShownRows{scroll, height, count, first.isValid() ? first.row() : 0,
                           last.isValid() ? last.row() : count - 1};
    }
    return row >= shown_->first && row <= shown_->last;
}

void EntryListView::paintEvent(QPaintEvent* event) {
    shown_.reset(); // a paint follows any change of what shows
    QListView::paintEvent(event);
    if (!hasFocus() || model()->rowCount() != 0)
        return;
    QPainter painter(viewport());
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = QRect(0, 0, viewport()->width(), fontMetrics().height() + 2);
    focus.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

std::optional<std::size_t> EntryListView::selectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    return static_cast<std::size_t>(selected.first().row());
}

} // namespace fennotra::ui
