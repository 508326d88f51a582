// The real dialogs on Qt: the question box, the done notice, the open dialog
// and the folder chooser, driven from inside their own event loops.
#include "tests/ui/ui_support.h"
#include "text/utf8.h"
#include "ui/qt/FolderChooserDialog.h"
#include "ui/qt/QtDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, kPatience));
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
        // Wide enough for its title in the desktop's font, drawn bold as most
        // title bars do, beside a title bar's three buttons: not "Infor…tion".
        QFont titleFont = QApplication::font();
        titleFont.setBold(true);
        const QFontMetrics title(titleFont);
        EXPECT_GE(box->width(), title.horizontalAdvance("Information") + 3 * title.height());
        box->button(QMessageBox::Ok)->click();
    });
    dialogs.notify(&owner, "Färdig!", "Information");
    EXPECT_TRUE(seen);
}

// The open and the save dialog come up large enough that the columns of their
// file list (name, size, type, date) show whole beside the side bar.
TEST_F(WindowDialogs, fileDialogsOpenLargeEnoughForTheirColumns) {
    const std::function<std::optional<QString>()> opens[] = {
        [this] { return dialogs.openListFile(&owner, {}); },
        [this] { return dialogs.saveListFile(&owner, {}); },
    };
    for (const auto& open : opens) {
        whenModalShows([&](QWidget* modal) {
            auto* dialog = expectDialog<QFileDialog>(modal);
            if (!dialog)
                return;
            auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(files, nullptr);
            const QHeaderView* header = files->header();
            ASSERT_GE(header->count(), 4);
            const QFontMetrics metrics = files->fontMetrics();
            const QString date = QLocale().toString(
                QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), QLocale::ShortFormat);
            // Names of 25 average characters, a size and a date and time in
            // full, and no column cut off at the right.
            EXPECT_GE(header->sectionSize(0), 25 * metrics.averageCharWidth());
            EXPECT_GT(header->sectionSize(1), metrics.horizontalAdvance("1023.99 KiB"));
            EXPECT_GT(header->sectionSize(3), metrics.horizontalAdvance(date));
            EXPECT_LE(header->length(), files->viewport()->width());
            EXPECT_GE(files->viewport()->height(), 10 * files->fontMetrics().height());
            dialog->reject();
        });
        EXPECT_EQ(open(), std::nullopt);
    }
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
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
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

// Confirms a file dialog through its own Open or Save button.
void confirmFileDialog(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QPushButton* confirm = nullptr;
    if (buttons)
        for (auto which : {QDialogButtonBox::Open, QDialogButtonBox::Save})
            if (!confirm)
                confirm = buttons->button(which);
    if (!confirm) {
        ADD_FAILURE() << "no Open or Save button";
        dialog->reject();
        return;
    }
    confirm->click();
}

// Types `name` into the file name field in place of what stands there, as a
// user does: in the active dialog, once it has read its folder and selected
// the pre-filled file (which writes its name into the field again).
void typeFileName(QFileDialog* dialog, const QString& name) {
    auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
    auto* files = dialog->findChild<QAbstractItemView*>("listView");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(files, nullptr);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, kPatience));
    field->setFocus();
    if (!field->text().isEmpty()) {
        ASSERT_TRUE(QTest::qWaitFor([files] { return files->selectionModel()->hasSelection(); },
                                    kPatience));
    }
    field->selectAll();
    QTest::keyClicks(field, name);
}

// ".txt" is added only to a name that does not exist and has no suffix; a
// file that exists comes back as it is, with or without a suffix, whether it
// stood in the field from last time or was typed.
TEST_F(WindowDialogs, openDialogGivesAnExistingFileBackExactlyAsItIs) {
    TempTree tree;
    tree.write("lista", "a");
    tree.write("lista.txt", "b");
    tree.write("bara", "c");
    const struct {
        const char* last;
        const char* typed; // nothing: the last name is opened as it stands
        const char* chosen;
    } cases[] = {
        {"lista", nullptr, "lista"},       {"lista.txt", nullptr, "lista.txt"},
        {"lista.txt", "bara", "bara"},     {"lista.txt", "ny", "ny.txt"},
        {"lista.txt", "ny.lst", "ny.lst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.last) + " " + (c.typed ? c.typed : "-"));
        whenModalShows([&](QWidget* modal) {
            auto* dialog = expectDialog<QFileDialog>(modal);
            if (!dialog)
                return;
            if (c.typed)
                typeFileName(dialog, c.typed);
            confirmFileDialog(dialog);
        });
        EXPECT_EQ(dialogs.openListFile(&owner, qpath(tree.path(c.last))),
                  qpath(tree.path(c.chosen)));
    }
}

// Qt shows a Latin-1 name with U+FFFD and gives it back so (a name typed or
// pasted as shown, or left from last time); the dialog gives the name's own
// bytes back, as a list keeps them. A name that really holds U+FFFD stays
// itself. (A folder with such a name Qt's dialog cannot enter.)
TEST_F(WindowDialogs, openDialogGivesALatin1NameBackAsItsBytes) {
    TempTree tree;
    const auto keptBytes = [](const std::filesystem::path& path) {
        std::u16string kept;
        text::appendUtf8(path.string(), kept, text::Utf8Mode::KeepBytes);
        return QString::fromStdU16String(kept);
    };
    const auto latin1 = tree.write("lists/lista\xE9.txt", "a");
    const auto twin = tree.write("real/lista\xEF\xBF\xBD.txt", "b");
    const struct {
        const char* label;
        QString last;
        QString chosen;
    } cases[] = {
        {"kept bytes", keptBytes(latin1), keptBytes(latin1)},
        {"as shown", QFile::decodeName(latin1.string().c_str()), keptBytes(latin1)},
        {"a real U+FFFD", keptBytes(twin), keptBytes(twin)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        whenModalShows([&](QWidget* modal) {
            if (auto* dialog = expectDialog<QFileDialog>(modal))
                confirmFileDialog(dialog);
        });
        EXPECT_EQ(dialogs.openListFile(&owner, c.last), c.chosen);
    }
}

// Runs `act` on the next question box that comes up over a file dialog.
void whenBoxShows(std::function<void(QMessageBox*)> act) {
    auto* poll = new QTimer;
    QDeadlineTimer deadline(kPatience);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, act = std::move(act)] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box && box->isVisible()) {
            poll->deleteLater();
            poll->stop();
            act(box);
        } else if (deadline.hasExpired()) {
            ADD_FAILURE() << "no question came up";
            poll->deleteLater();
            poll->stop();
        }
    });
    poll->start(10);
}

// The suffix is settled before the dialog asks about replacing, so it asks
// about the file that will be written; No leaves the dialog open.
TEST_F(WindowDialogs, saveDialogAsksBeforeReplacingTheFileItWillWrite) {
    TempTree tree;
    const auto existing = tree.write("rapport.txt", "old");
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        QString asked;
        whenModalShows([&](QWidget* modal) {
            auto* dialog = expectDialog<QFileDialog>(modal);
            if (!dialog)
                return;
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(dialog->directory().absolutePath(), qpath(tree.root()));
            typeFileName(dialog, "rapport");
            whenBoxShows([&, dialog](QMessageBox* box) {
                asked = box->text();
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
                if (!replace)
                    dialog->reject();
            });
            confirmFileDialog(dialog);
        });
        const auto chosen = dialogs.saveListFile(&owner, qpath(tree.root()));
        EXPECT_TRUE(asked.contains("rapport.txt")) << asked.toStdString();
        EXPECT_EQ(chosen, replace ? std::optional(qpath(existing)) : std::nullopt);
    }
}

// A desktop's platform theme (GNOME's here) makes a file dialog left to its
// defaults the desktop's own; the list dialog stays Qt's and keeps taking a
// name that does not exist and the pre-filled last path. Run by ctest under
// Xvfb with QT_QPA_PLATFORMTHEME=gtk3.
TEST_F(WindowDialogs, openDialogStaysQtsOwnUnderADesktopTheme) {
    if (qgetenv("QT_QPA_PLATFORMTHEME") != "gtk3")
        GTEST_SKIP() << "needs QT_QPA_PLATFORMTHEME=gtk3 and a display";
    ASSERT_TRUE(QFileDialog().findChildren<QLineEdit*>().isEmpty())
        << "the theme did not take over a plain file dialog";
    TempTree tree;
    const auto last = tree.write("lists/last.txt", "x");
    whenModalShows([&](QWidget* modal) {
        auto* dialog = expectDialog<QFileDialog>(modal);
        if (!dialog)
            return;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->selectedFiles(), QStringList{qpath(last)});
        const QRect area = screenArea();
        EXPECT_EQ(dialog->y(), area.y() + (area.height() - dialog->height()) / 3);
        typeFileName(dialog, "saknas.lst");
        confirmFileDialog(dialog);
    });
    EXPECT_EQ(dialogs.openListFile(&owner, qpath(last)), qpath(tree.path("lists/saknas.lst")));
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
    ASSERT_TRUE(QTest::qWaitFor(folderLoaded, kPatience));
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
