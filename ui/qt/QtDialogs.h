// The dialogs as the user sees them, on Qt: always Qt's own, whatever the
// desktop's platform theme would offer instead, so that they behave the same
// everywhere.
#pragma once

#include "ui/qt/Dialogs.h"

namespace fennotra::ui {

class QtDialogs final : public Dialogs {
public:
    std::optional<QString> openListFile(QWidget* parent, const QString& lastPath) override;
    std::optional<QString> saveListFile(QWidget* parent, const QString& folder) override;
    std::optional<QString> chooseFolder(QWidget* parent) override;
    bool confirm(QWidget* parent, const QString& text, const QString& caption) override;
    void notify(QWidget* parent, const QString& text, const QString& caption) override;
    void showFailure(QWidget* parent, const QString& text, const QString& title) override;
};

} // namespace fennotra::ui
