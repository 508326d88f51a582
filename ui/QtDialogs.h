// The dialogs as the user sees them, on Qt.
#pragma once

#include "ui/Dialogs.h"

namespace fennotra::ui {

class QtDialogs final : public Dialogs {
public:
    std::optional<QString> openListFile(QWidget* parent, const QString& lastPath) override;
    std::optional<QString> chooseFolder(QWidget* parent) override;
    bool confirm(QWidget* parent, const QString& text, const QString& caption) override;
    void notify(QWidget* parent, const QString& text, const QString& caption) override;
};

} // namespace fennotra::ui
