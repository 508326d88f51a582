// The folder chooser of the copy run: a tree of the file system's folders,
// made anew for every run so that nothing of an earlier choice shows.
#pragma once

#include <QDialog>

class QFileSystemModel;
class QPushButton;
class QTreeView;

namespace fennotra::ui {

class FolderChooserDialog final : public QDialog {
    Q_OBJECT
public:
    explicit FolderChooserDialog(QWidget* parent = nullptr);

    // The selected folder as the OS writes it (no trailing separator except a
    // root); empty while nothing is selected.
    QString chosenFolder() const;

private:
    QModelIndex selectedFolder() const;
    void placeOnScreen(QWidget* parent);

    QFileSystemModel* folders_;
    QTreeView* tree_;
    QPushButton* ok_;
};

} // namespace fennotra::ui
