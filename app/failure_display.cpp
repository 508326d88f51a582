#include "app/failure_display.h"

#include "ui/shared/failure_text.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

namespace fennotra::app {

namespace {

bool usesBackslash(PathSeparators separators) {
    if (separators == PathSeparators::Native) {
#ifdef Q_OS_WIN
        return true;
#else
        return false;
#endif
    }
    return separators == PathSeparators::SlashOrBackslash;
}

QString toQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void releaseMouseGrab() {
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
}

} // namespace

// The texts are the shared window logic's; these wrappers give them to Qt.
QString titleFromExecutablePath(const QString& path, PathSeparators separators) {
    return toQString(ui::titleFromExecutablePath(
        path.toStdU16String(), usesBackslash(separators) ? ui::PathSeparators::SlashOrBackslash
                                                         : ui::PathSeparators::Slash));
}

QString withClosingFullStop(QString message) {
    return toQString(ui::withClosingFullStop(message.toStdU16String()));
}

QString failureMessage(std::exception_ptr failure) {
    return toQString(ui::failureMessage(failure));
}

void showFailure(QWidget* owner, std::exception_ptr failure) {
    if (!failure) {
        return;
    }
    // A grab left behind by the failed handler would keep the box from
    // getting the click on OK.
    releaseMouseGrab();
    QMessageBox box(QMessageBox::Critical,
                    titleFromExecutablePath(QCoreApplication::applicationFilePath()),
                    withClosingFullStop(failureMessage(failure)), QMessageBox::Ok, owner);
    // Messages carry file names, which must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace fennotra::app
