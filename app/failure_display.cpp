#include "app/failure_display.h"

#include "ui/shared/failure_text.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace fennotra::app {

namespace {

#ifdef Q_OS_WIN
constexpr ui::PathSeparators kNativeSeparators = ui::PathSeparators::SlashOrBackslash;
#else
constexpr ui::PathSeparators kNativeSeparators = ui::PathSeparators::Slash;
#endif

QString toQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void releaseMouseGrab() {
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
}

} // namespace

void showFailure(QWidget* owner, std::exception_ptr failure) {
    if (!failure) {
        return;
    }
    // A grab left behind by the failed handler would keep the box from
    // getting the click on OK.
    releaseMouseGrab();
    const std::u16string title = ui::titleFromExecutablePath(
        QCoreApplication::applicationFilePath().toStdU16String(), kNativeSeparators);
    QMessageBox box(QMessageBox::Critical, toQString(title),
                    toQString(ui::withClosingFullStop(ui::failureMessage(failure))),
                    QMessageBox::Ok, owner);
    // Messages carry file names, which must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace fennotra::app
