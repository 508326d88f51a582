// The real dialogs on Qt: the question box, the done notice, the open dialog
// and the folder chooser, driven from inside their own event loops.
#include "tests/ui/ui_support.h"
#include "ui/FolderChooserDialog.h"
#include "ui/QtDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace fennotra::testing {
namespace {

using ui::FolderChooserDialog;
using ui::QtDialogs;

// A dialog of the wrong kind is put away so that the test ends.
template <typename Dialog> Dialog* expectDialog(QWidget* modal) {
    auto* dialog = qobject_cast<Dialog*>(modal);
    if (!dialog) {
        ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
        modal->hide();
    }
    return dialog;
}

void pressKey(QWidget* dialog, Qt::Key key) {
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key);
}

class WindowDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
    QRect screenArea() const { return owner.screen()->geometry(); }

    QWidget owner;
    QtDialogs dialogs;
};

TEST_F(WindowDialogs, questionBoxEndsOnlyWithYesOrNo) {
    const struct {
        const char* what;
        std::function<void(QMessageBox*)> answer;
        bool yes;
    } cases[] = {
        {"Enter takes the default, Yes", [](QMessageBox* box) { pressKey(box, Qt::Key_Return); },
         true},
        {"No", [](QMessageBox* box) { box->button(QMessageBox::No)->click(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        whenModalShows([&](QWidget* modal) {
            auto* box = expectDialog<QMessageBox>(modal);
            if (!box)
                return;
            EXPECT_EQ(box->windowTitle(), QString("Fråga"));
            EXPECT_EQ(box->text(), QString("Kopiera till /ut/\n\nFortsätta?"));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
            EXPECT_EQ(box->parentWidget(), &owner);
            EXPECT_TRUE(box->isModal());
            // There is nothing to cancel.
            pressKey(box, Qt::Key_Escape);
            EXPECT_TRUE(box->isVisible());
            box->close();
            EXPECT_TRUE(box->isVisible());
            c.answer(box);
        });
        EXPECT_EQ(dialogs.confirm(&owner, "Kopiera till /ut/\r\rFortsätta?", "Fråga"), c.yes);
    }
}

TEST_F(WindowDialogs, doneNoticeIsAWarningWithOk) {
    bool seen = false;
    whenModalShows([&](QWidget* modal) {
        auto* box = expectDialog<QMessageBox>(modal);
        if (!box)
            return;
        seen = true;
        EXPECT_EQ(box->text(), QString("Färdig!"));
        EXPECT_EQ(box->windowTitle(), QString("Information"));
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->parentWidget(), &owner);
        EXPECT_TRUE(box->isModal());
        box->button(QMessageBox::Ok)->click();
    });
    dialogs.notify(&owner, "Färdig!", "Information");
    EXPECT_TRUE(seen);
}

TEST_F(WindowDialogs, openDialogReopensOnTheLastPathTakesAnyNameAndSitsHigh) {
    TempTree tree;
    const auto last = tree.write("lists/last.txt", "x");
    whenModalShows([&](QWidget* modal) {
        auto* dialog = expectDialog<QFileDialog>(modal);
        if (!dialog)
            return;
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
        EXPECT_EQ(dialog->defaultSuffix(), QString("txt"));
        EXPECT_EQ(dialog->selectedFiles(), QStringList{qpath(last)});
        EXPECT_EQ(dialog->parentWidget(), &owner);
        for (const QComboBox* list : dialog->findChildren<QComboBox*>())
            EXPECT_EQ(list->findText("UTF-8"), -1) << "no encoding list";
        // Across the middle of the screen, a third of the way down.
        const QRect area = screenArea();
        EXPECT_EQ(dialog->x(), area.x() + (area.width() - dialog->width()) / 2);
        EXPECT_EQ(dialog->y(), area.y() + (area.height() - dialog->height()) / 3);

        // Opening takes the pre-filled name as it stands.
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        if (!buttons || !buttons->button(QDialogButtonBox::Open)) {
            ADD_FAILURE() << "no Open button";
            dialog->reject();
            return;
        }
        buttons->button(QDialogButtonBox::Open)->click();
    });
    EXPECT_EQ(dialogs.openListFile(&owner, qpath(last)), qpath(last));

    whenModalShows([](QWidget* modal) {
        if (auto* dialog = expectDialog<QFileDialog>(modal))
            dialog->reject();
    });
    EXPECT_EQ(dialogs.openListFile(&owner, qpath(last)), std::nullopt);
}

struct ChooserParts {
    QTreeView* tree;
    QFileSystemModel* folders;
    QPushButton* ok;
};

ChooserParts partsOf(const FolderChooserDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>();
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    EXPECT_NE(tree, nullptr);
    EXPECT_NE(buttons, nullptr);
    return {tree, qobject_cast<QFileSystemModel*>(tree->model()),
            buttons->button(QDialogButtonBox::Ok)};
}

std::vector<std::string> shownChildren(QFileSystemModel& folders, const QModelIndex& parent) {
    std::vector<std::string> names;
    for (int row = 0; row < folders.rowCount(parent); ++row)
        names.push_back(folders.index(row, 0, parent).data().toString().toStdString());
    return names;
}

TEST_F(WindowDialogs, folderChooserOffersFoldersOnlyWithNothingPreselected) {
    TempTree tree;
    const auto pictures = tree.mkdir("pictures");
    tree.mkdir("pictures/sub");
    tree.write("pictures/a.jpg", "a");

    FolderChooserDialog dialog(&owner);
    const ChooserParts parts = partsOf(dialog);
    ASSERT_NE(parts.folders, nullptr);
    const auto instruction = QString("Välj katalog att kopiera bilderna till");
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(), instruction);
    EXPECT_EQ(parts.tree->accessibleName(), instruction);
    EXPECT_TRUE(dialog.findChildren<QLineEdit*>().isEmpty()) << "no box for typing a path";
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 2) << "OK and Cancel, no new folder";
    EXPECT_TRUE(dialog.isSizeGripEnabled());
    EXPECT_NE(dialog.minimumSize(), dialog.maximumSize());
    const QRect area = screenArea();
    EXPECT_EQ(dialog.pos(), QPoint(area.x() + (area.width() - dialog.width()) / 2,
                                   area.y() + (area.height() - dialog.height()) / 2));

    // The top of the file system heads the tree; nothing is selected.
    EXPECT_EQ(shownChildren(*parts.folders, parts.tree->rootIndex()),
              std::vector<std::string>{"/"});
    EXPECT_TRUE(parts.tree->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(parts.ok->isEnabled());
    EXPECT_EQ(dialog.chosenFolder(), QString());

    const QModelIndex folder = parts.folders->index(qpath(pictures));
    QSignalSpy loaded(parts.folders, &QFileSystemModel::directoryLoaded);
    for (QModelIndex level = folder; level.isValid(); level = level.parent())
        parts.tree->expand(level);
    const auto folderLoaded = [&] {
        for (const QList<QVariant>& signal : loaded)
            if (signal[0].toString() == qpath(pictures))
                return true;
        return false;
    };
    for (int wait = 0; wait < 50 && !folderLoaded(); ++wait)
        loaded.wait(100);
    ASSERT_TRUE(folderLoaded());
    EXPECT_EQ(shownChildren(*parts.folders, folder), std::vector<std::string>{"sub"});

    const struct {
        const char* what;
        QModelIndex index;
        QString chosen;
    } choices[] = {{"a folder", folder, qpath(pictures)},
                   {"the top", parts.folders->index("/"), "/"}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.what);
        parts.tree->selectionModel()->select(c.index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        EXPECT_TRUE(parts.ok->isEnabled());
        EXPECT_EQ(dialog.chosenFolder(), c.chosen);
    }
    parts.tree->selectionModel()->clearSelection();
    EXPECT_FALSE(parts.ok->isEnabled());
}

TEST_F(WindowDialogs, folderChooserIsMadeAnewEachTime) {
    TempTree tree;
    const auto out = tree.mkdir("out");
    whenModalShows([&](QWidget* modal) {
        auto* dialog = expectDialog<FolderChooserDialog>(modal);
        if (!dialog)
            return;
        const ChooserParts parts = partsOf(*dialog);
        parts.tree->selectionModel()->select(parts.folders->index(qpath(out)),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
        parts.ok->click();
    });
    EXPECT_EQ(dialogs.chooseFolder(&owner), qpath(out));

    whenModalShows([&](QWidget* modal) {
        auto* dialog = expectDialog<FolderChooserDialog>(modal);
        if (!dialog)
            return;
        EXPECT_TRUE(partsOf(*dialog).tree->selectionModel()->selectedRows().isEmpty());
        pressKey(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(dialogs.chooseFolder(&owner), std::nullopt);
}

} // namespace
} // namespace fennotra::testing
