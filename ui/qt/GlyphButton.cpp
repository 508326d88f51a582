#include "ui/qt/GlyphButton.h"

#include <QPixmap>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

namespace fennotra::ui {

namespace {

QIcon pictureWithoutDisabledLook(const QString& resource) {
    const QPixmap picture(resource);
    QPixmap nothing(picture.size());
    nothing.fill(Qt::transparent);
    QIcon icon;
    icon.addPixmap(picture, QIcon::Normal);
    icon.addPixmap(nothing, QIcon::Disabled);
    return icon;
}

} // namespace

GlyphButton::GlyphButton(const QString& caption, const QString& picture, QWidget* parent)
    : QPushButton(caption, parent) {
    if (picture.isEmpty())
        return;
    setIcon(pictureWithoutDisabledLook(picture));
    setIconSize(QSize(kPictureSize, kPictureSize));
}

QSize GlyphButton::sizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QFontMetrics& metrics = option.fontMetrics;
    int width = metrics.horizontalAdvance(option.text) + 2 * metrics.averageCharWidth();
    if (!option.icon.isNull())
        width += kPictureSize + kGap;
    const int height = std::max(metrics.height(), option.icon.isNull() ? 0 : kPictureSize);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(width, height), this);
}

// The style draws the frame and the focus; the label is placed here because
// styles differ in the gap they leave after the picture.
void GlyphButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
        flags |= Qt::TextHideMnemonic;

    QRect textArea = contents;
    if (!option.icon.isNull()) {
        // The picture keeps its own pixels on a scaled screen: copied one to
        // one, at a whole device pixel.
        const qreal ratio = devicePixelRatioF();
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        QPixmap picture = option.icon.pixmap(option.iconSize, 1.0, mode);
        picture.setDevicePixelRatio(ratio);
        const QSizeF pictureSize = picture.deviceIndependentSize();
        const int textWidth = option.fontMetrics.boundingRect(contents, flags, option.text).width();
        const qreal labelWidth = pictureSize.width() + kGap + textWidth;
        const auto snapped = [ratio](qreal logical) { return std::round(logical * ratio) / ratio; };
        const QPointF at(snapped(contents.x() + (contents.width() - labelWidth) / 2),
                         snapped(contents.y() + (contents.height() - pictureSize.height()) / 2));
        painter.drawPixmap(at, picture);
        textArea.setLeft(static_cast<int>(std::ceil(at.x() + pictureSize.width())) + kGap);
        flags |= Qt::AlignLeft;
    } else {
        flags |= Qt::AlignHCenter;
    }
    painter.drawItemText(textArea, flags, option.palette, isEnabled(), option.text,
                         QPalette::ButtonText);

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace fennotra::ui
