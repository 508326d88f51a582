#include "ui/qt/QtDialogs.h"

#include "ui/qt/FolderChooserDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

namespace fennotra::ui {

namespace {

// A Yes/No question offers no way to cancel: Escape and the close box leave it
// up, so only Yes or No ends it.
class QuestionBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    // Closing through Yes or No hides the box without reaching here.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// The monitor showing the active window, or else the main window.
QScreen* screenOfActiveWindow(QWidget* parent) {
    QWidget* reference = QApplication::activeWindow();
    if (!reference && parent)
        reference = parent->window();
    return reference ? reference->screen() : QGuiApplication::primaryScreen();
}

// Centred across the monitor, its top edge a third of the way down: where
// this dialog has always come up for the program's users, and on the monitor
// they are working on (the active window's), which need not be the main one.
void placeInUpperThird(QWidget& dialog, QWidget* parent) {
    const QScreen* screen = screenOfActiveWindow(parent);
    if (!screen)
        return;
    dialog.adjustSize();
    const QRect area = screen->geometry();
    const QSize size = dialog.size();
    dialog.move(area.x() + (area.width() - size.width()) / 2,
                area.y() + (area.height() - size.height()) / 3);
}

// An existing file comes back exactly as it is; only a name that does not
// exist and has no suffix of its own gets ".txt". (Qt's own default suffix
// would turn an existing "lista" into "lista.txt".)
QString withDefaultSuffix(const QString& chosen) {
    const QFileInfo file(chosen);
    if (file.exists() || file.fileName().isEmpty() || file.fileName().contains(u'.'))
        return chosen;
    return chosen + QStringLiteral(".txt");
}

// Qt's own file dialog, never the desktop's: only this one lets a name that
// does not exist be confirmed, takes the pre-filled path and can be placed.
class ListFileDialog final : public QFileDialog {
public:
    ListFileDialog(QWidget* parent, AcceptMode mode) : QFileDialog(parent) {
        setOption(DontUseNativeDialog);
        setAcceptMode(mode);
        // The name need not exist: a missing file is reported when it is loaded.
        setFileMode(AnyFile);
    }

    std::optional<QString> chosen() {
        if (exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList files = selectedFiles();
        if (files.isEmpty() || files.first().isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(files.first());
    }

protected:
    // The suffix is settled before the dialog goes on, so that saving asks
    // about the very file that will be replaced. The name goes into the field
    // itself: selectFile() leaves a field that has the focus alone.
    void accept() override {
        const QStringList files = selectedFiles();
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (files.size() == 1 && field) {
            const QString named = withDefaultSuffix(files.first());
            if (named != files.first())
                field->setText(named);
        }
        QFileDialog::accept();
    }
};

} // namespace

std::optional<QString> QtDialogs::openListFile(QWidget* parent, const QString& lastPath) {
    ListFileDialog dialog(parent, QFileDialog::AcceptOpen);
    if (!lastPath.isEmpty())
        dialog.selectFile(lastPath);
    placeInUpperThird(dialog, parent);
    return dialog.chosen();
}

std::optional<QString> QtDialogs::saveListFile(QWidget* parent, const QString& folder) {
    ListFileDialog dialog(parent, QFileDialog::AcceptSave);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    placeInUpperThird(dialog, parent);
    return dialog.chosen();
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* parent) {
    FolderChooserDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QString folder = dialog.chosenFolder();
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

bool QtDialogs::confirm(QWidget* parent, const QString& text, const QString& caption) {
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QuestionBox box(QMessageBox::Question, caption, shown, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setTextFormat(Qt::PlainText); // paths may hold '<' and '&'
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::notify(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace fennotra::ui
