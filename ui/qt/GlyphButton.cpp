/*
 * Draws push buttons whose picture and caption are laid out as one centred label, while the style
 * supplies the frame and the focus mark. The constructor sets the icon and notes which drawable
 * subject its file name stands for. A paint asks pictureAt() for the picture at the screen's
 * current ratio, measures the caption and places both. A picture rendered for a scaled screen is
 * kept between paints and rendered again when the wanted pixel size changes.
 */
#include "ui/qt/GlyphButton.h"

#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

namespace fennotra::ui {

namespace {

// QIcon makes up a greyed picture for a disabled button when it is given none; the transparent one
// takes its place.
QIcon pictureWithoutDisabledLook(const QString& resource) {
    const QPixmap picture(resource);
    QPixmap nothing(picture.size());
    nothing.fill(Qt::transparent);
    QIcon icon;
    icon.addPixmap(picture, QIcon::Normal);
    icon.addPixmap(nothing, QIcon::Disabled);
    return icon;
}

// Goes by the file name alone, so ":/pictures/copy.xpm" gives "copy"; for an unknown name
// pictureAt() stays with the pixel picture at every ratio.
std::optional<pictures::Subject> subjectOf(const QString& resource) {
    const QString name = QFileInfo(resource).completeBaseName();
    if (name == QLatin1String("copy"))
        return pictures::Subject::copy;
    if (name == QLatin1String("delete"))
        return pictures::Subject::erase;
    if (name == QLatin1String("close"))
        return pictures::Subject::close;
    return std::nullopt;
}

} // namespace

GlyphButton::GlyphButton(const QString& caption, const QString& picture, QWidget* parent)
    : QPushButton(caption, parent) {
    if (picture.isEmpty())
        return;
    setIcon(pictureWithoutDisabledLook(picture));
    setIconSize(QSize(kPictureSize, kPictureSize));
    subject_ = subjectOf(picture);
}

QPixmap GlyphButton::pictureAt(qreal ratio) {
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const int size = static_cast<int>(std::lround(kPictureSize * ratio));
    if (size == kPictureSize || !subject_ || mode == QIcon::Disabled) {
        // Copied one to one, at a whole device pixel.
        QPixmap picture = icon().pixmap(iconSize(), 1.0, mode);
        picture.setDevicePixelRatio(ratio);
        return picture;
    }
    // A null pixmap is 0 wide, so the first call renders. At a ratio of 1.5 the size is 24, and
    // the next paint at that ratio finds it ready.
    if (scaled_.width() != size) {
        const std::vector<std::uint32_t> pixels = pictures::render(*subject_, size);
        const QImage image(reinterpret_cast<const uchar*>(pixels.data()), size, size,
                           size * static_cast<int>(sizeof(std::uint32_t)),
                           QImage::Format_ARGB32_Premultiplied);
        // The QImage only borrows the memory of `pixels`, which is freed at the end of this block;
        // the deep copy cuts that tie.
        scaled_ = QPixmap::fromImage(image.copy());
    }
    QPixmap picture = scaled_;
    picture.setDevicePixelRatio(ratio);
    return picture;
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
        const qreal ratio = devicePixelRatioF();
        const QPixmap picture = pictureAt(ratio);
        const QSizeF pictureSize = picture.deviceIndependentSize();
        const int textWidth = option.fontMetrics.boundingRect(contents, flags, option.text).width();
        const qreal labelWidth = pictureSize.width() + kGap + textWidth;
        // Rounds to whole device pixels, so that the picture is not smeared between two: at a
        // ratio of 1.5, 10.5 units are 15.75 pixels, taken as 16, which is about 10.67 units.
        const auto snapped = [ratio](qreal logical) { return std::round(logical * ratio) / ratio; };
        const QPointF at(snapped(contents.x() + (contents.width() - labelWidth) / 2),
                         snapped(contents.y() + (contents.height() - pictureSize.height()) / 2));
        painter.drawPixmap(at, picture);
        textArea.setLeft(static_cast<int>(std::ceil(at.x() + pictureSize.width())) + kGap);
        // The spare width is already shared out through labelWidth; centring again would pull the
        // caption away from the picture.
        flags |= Qt::AlignLeft;
    } else {
        flags |= Qt::AlignHCenter;
    }
    painter.drawItemText(textArea, flags, option.palette, isEnabled(), option.text,
                         QPalette::ButtonText);

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Takes over the common fields, such as state and palette; the rectangle is then replaced.
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace fennotra::ui
