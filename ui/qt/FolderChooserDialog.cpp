/*
 * Lets the user pick one folder from a tree of the whole file system. A read-only model feeds the
 * tree, and each selection change decides whether OK can be pressed. OK and chosenFolder() both
 * rely on selectedFolder(), so they agree on what counts as a choice.
 */
#include "ui/qt/FolderChooserDialog.h"

#include "ui/shared/texts.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

namespace fennotra::ui {

FolderChooserDialog::FolderChooserDialog(QWidget* parent) : QDialog(parent) {
    auto* instruction = new QLabel(QString::fromUtf16(kFolderChooserInstruction), this);
    instruction->setWordWrap(true);

    folders_ = new QFileSystemModel(this);
    folders_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    folders_->setReadOnly(true);
    // The model fetches nothing until a root path is set.
    folders_->setRootPath(QDir::rootPath());

    // The invisible root's children are "/" (or the drives on Windows), so
    // the whole tree is there and nothing is preselected.
    tree_ = new QTreeView(this);
    tree_->setModel(folders_);
    tree_->setHeaderHidden(true);
    for (int column = 1; column < folders_->columnCount(); ++column)
        tree_->hideColumn(column);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setAccessibleName(instruction->text());
    tree_->expand(folders_->index(QDir::rootPath()));
    instruction->setBuddy(tree_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The tree gets its selection model in setModel(), so this connection must come after that
    // call.
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ok_->setEnabled(selectedFolder().isValid()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instruction);
    layout->addWidget(tree_, 1);
    layout->addWidget(buttons);

    setSizeGripEnabled(true);
    tree_->setFocus();
    resize(360, 420);
    // Comes after resize(), because the centring uses the dialog's current width and height.
    placeOnScreen(parent);
}

// Empty when no single folder is selected; otherwise the path has the platform's separators, so on
// Windows C:/Bilder becomes C:\Bilder.
QString FolderChooserDialog::chosenFolder() const {
    const QModelIndex folder = selectedFolder();
    if (!folder.isValid())
        return {};
    return QDir::toNativeSeparators(folders_->filePath(folder));
}

QModelIndex FolderChooserDialog::selectedFolder() const {
    const QModelIndexList rows = tree_->selectionModel()->selectedRows();
    if (rows.size() != 1 || !folders_->isDir(rows.first()))
        return {};
    return rows.first();
}

// Centred on the whole area of the screen that holds the main window: the
// folder is the target of the run that window starts, so it is asked there.
void FolderChooserDialog::placeOnScreen(QWidget* parent) {
    const QScreen* screen = parent ? parent->window()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // On a 1920 by 1080 screen at 0,0 the 360 by 420 dialog goes to 780,330; adding the area's x
    // and y keeps it on the right screen when there are several.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

} // namespace fennotra::ui
