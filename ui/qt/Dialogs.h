// The dialogs the window shows, behind a seam so that tests can answer them.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace fennotra::ui {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The open dialog for a list file, pre-filled with `lastPath`. The chosen
    // full path, or nothing when the user cancels.
    virtual std::optional<QString> openListFile(QWidget* parent, const QString& lastPath) = 0;

    // The save dialog for the list, opened in `folder` (when not empty); it
    // asks before it lets the user pick a file that exists. The chosen full
    // path, or nothing when the user cancels.
    virtual std::optional<QString> saveListFile(QWidget* parent, const QString& folder) = 0;

    // The folder chooser. The folder as the OS gives it (no trailing separator
    // except for a root), or nothing when the user cancels.
    virtual std::optional<QString> chooseFolder(QWidget* parent) = 0;

    // A question with Yes (the default) and No; true only for Yes. A "\r" in
    // `text` is a line break.
    virtual bool confirm(QWidget* parent, const QString& text, const QString& caption) = 0;

    // A notice with a warning icon and OK.
    virtual void notify(QWidget* parent, const QString& text, const QString& caption) = 0;

    // The failure display: an error box with OK, its text never read as
    // markup; any mouse grab released first, so that OK can be clicked.
    virtual void showFailure(QWidget* parent, const QString& text, const QString& title) = 0;
};

} // namespace fennotra::ui
