#include "ui/QtDialogs.h"

#include "ui/FolderChooserDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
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

// Centred across the monitor, its top edge a third of the way down.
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

} // namespace

std::optional<QString> QtDialogs::openListFile(QWidget* parent, const QString& lastPath) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The name need not exist: a missing file is reported when it is loaded.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (!lastPath.isEmpty())
        dialog.selectFile(lastPath);
    // A platform dialog places itself; this only moves Qt's own.
    placeInUpperThird(dialog, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen.first());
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
