/*
 * Polls on a timer for a visible modal dialog and hands it to a callback, which can then work the
 * dialog while the code that opened it still waits in its event loop. A watch acts at most once,
 * or gives up when its deadline passes. It has to exist before a blocking dialog opens, and it
 * polls only while events are processed.
 */
#include "tests/qt_support/modal_watch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace fennotra::testing {

ModalWatch::ModalWatch(std::function<void(QWidget*)> act)
    : act_(std::move(act)), deadline_(kPatience) {
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start(10);
}

void ModalWatch::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
        // The act may open further dialogs, whose event loops may end this
        // watch meanwhile: it runs from a copy of its own.
        const std::function<void(QWidget*)> act = std::move(act_);
        // Stopped before the act, or a nested event loop would poll again with act_ already moved
        // from.
        finish();
        act(modal);
        return;
    }
    if (deadline_.hasExpired()) {
        if (failWhenNoneCame)
            ADD_FAILURE() << "no dialog came up";
        finish();
    }
}

void ModalWatch::finish() {
    timer_.stop();
    if (deleteWhenDone)
        deleteLater();
}

void whenModalShows(std::function<void(QWidget*)> act) {
    auto* watch = new ModalWatch(std::move(act));
    watch->failWhenNoneCame = true;
    watch->deleteWhenDone = true;
}

SeenBox whileShown(const std::function<void()>& show) {
    SeenBox seen;
    const ModalWatch watch([&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            ADD_FAILURE() << "the dialog that came up is not a message box";
            modal->close();
            return;
        }
        // Read before the click, which ends the box.
        seen = {true,
                box->windowTitle(),
                box->text(),
                box->textFormat(),
                box->icon(),
                box->standardButtons(),
                box->parentWidget(),
                box->isModal(),
                QWidget::mouseGrabber()};
        box->button(QMessageBox::Ok)->click();
    });
    show();
    return seen;
}

} // namespace fennotra::testing
