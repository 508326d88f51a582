// Button7: closes the window. Its tooltip comes half a second after the
// pointer rests on it, stays two and a half seconds, and shows only while
// the button can be pressed.
#pragma once

#include "ui/qt/GlyphButton.h"

namespace fennotra::ui {

class CloseButton final : public GlyphButton {
    Q_OBJECT
public:
    explicit CloseButton(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

} // namespace fennotra::ui
