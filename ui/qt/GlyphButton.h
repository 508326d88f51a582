// A push button with a small picture: the picture stands 4 pixels left of the
// caption and both together are centred; a disabled button shows its greyed
// caption and no picture. On a scaled screen the picture is drawn anew at
// the screen's pixels, so it keeps its 16 units beside the text and stays
// sharp.
#pragma once

#include "ui/shared/vector_pictures.h"

#include <QPixmap>
#include <QPushButton>
#include <optional>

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

private:
    // The picture as the screen shows it: the pixel picture at a ratio of 1,
    // else the subject drawn at the screen's size.
    QPixmap pictureAt(qreal ratio);

    std::optional<pictures::Subject> subject_;
    QPixmap scaled_;
};

} // namespace fennotra::ui
