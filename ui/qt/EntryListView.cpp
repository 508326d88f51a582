#include "ui/qt/EntryListView.h"

#include "runs/result_line.h"
#include "ui/qt/EntryListModel.h"
#include "ui/shared/error_line_colour.h"

#include <QPainter>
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
        if (!runs::isErrorLine(
                std::u16string_view(reinterpret_cast<const char16_t*>(option->text.utf16()),
                                    static_cast<std::size_t>(option->text.size()))))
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
// run over a long list slow down with the square of its length.
void EntryListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void EntryListView::paintEvent(QPaintEvent* event) {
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
