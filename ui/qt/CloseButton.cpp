/*
 * Builds the close button on top of GlyphButton: the constructor fixes its texts, picture and
 * tooltip timing once, and event() decides at each tooltip request whether the tooltip may appear.
 */
#include "ui/qt/CloseButton.h"

#include "ui/shared/texts.h"

#include <QEvent>
#include <QProxyStyle>

namespace fennotra::ui {

namespace {

// The tooltip's delay; the rest of the button's look is the application's
// own style.
class QuickTooltipStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 500;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

CloseButton::CloseButton(QWidget* parent)
    : GlyphButton(QString::fromUtf16(kButton7Caption), QStringLiteral(":/pictures/close.xpm"),
                  parent) {
    setObjectName(QStringLiteral("Button7"));
    setAutoDefault(true);
    setAccessibleName(QString::fromUtf16(kButton7Name));
    setToolTip(QString::fromUtf16(kButton7Tooltip));
    setToolTipDuration(2500);
    auto* tooltipStyle = new QuickTooltipStyle;
    // setStyle() does not take ownership, so the button is made the style's parent and deletes it.
    tooltipStyle->setParent(this);
    setStyle(tooltipStyle);
}

bool CloseButton::event(QEvent* event) {
    // Qt sends tooltip events to disabled widgets too; returning true ends this one before the
    // base class can show the text.
    if (event->type() == QEvent::ToolTip && !isEnabled())
        return true;
    return GlyphButton::event(event);
}

} // namespace fennotra::ui
