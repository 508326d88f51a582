#include "ui/qt/EntryListView.h"

#include "text/utf8.h"
#include "ui/qt/EntryListModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

namespace fennotra::ui {

namespace {

// A result line that tells of a failure, in a red that keeps its contrast on
// the list's background, light or dark, and in bold so that it also stands
// out without colour. The text stays the line itself.
class ResultLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!option->text.startsWith(QLatin1String("ERROR - ")))
            return;
        const bool darkBackground = option->palette.color(QPalette::Base).lightness() < 128;
        const QColor red = darkBackground ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB0, 0x00, 0x20);
        option->palette.setColor(QPalette::Text, red);
        option->font.setBold(true);
    }
};

// A line as the clipboard takes it: a byte that was not UTF-8 shows as U+FFFD.
QString clipboardText(std::u16string_view line) {
    return QString::fromStdString(text::toUtf8(line));
}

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

bool EntryListView::hasSelectedLine() const {
    return !selectionModel()->selectedRows().isEmpty();
}

void EntryListView::copySelectedLine() {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(
        clipboardText(entries_->at(static_cast<std::size_t>(selected.first().row()))));
}

void EntryListView::copyAllLines() {
    QString text;
    for (std::size_t row = 0; row < entries_->size(); ++row)
        text += clipboardText(entries_->at(row)) + u'\n';
    QGuiApplication::clipboard()->setText(text);
}

} // namespace fennotra::ui
