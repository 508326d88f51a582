// A push button with a small picture: the picture stands 4 pixels left of the
// caption and both together are centred; a disabled button shows its greyed
// caption and no picture.
#pragma once

#include <QPushButton>

namespace fennotra::ui {

class GlyphButton : public QPushButton {
    Q_OBJECT
public:
    // An empty `picture` gives a button with its caption alone.
    GlyphButton(const QString& caption, const QString& picture, QWidget* parent = nullptr);

    static constexpr int kPictureSize = 16;
    static constexpr int kGap = 4;

    // The picture and the caption in the font in use, with room to spare on
    // either side, inside the style's frame.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace fennotra::ui
