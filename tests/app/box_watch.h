// Watches for the modal box that a call opens, records it and closes it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace fennotra::app {

struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
    bool modal = false;
    QWidget* grabber = nullptr;
};

// Runs show() and, from its event loop, records and closes the box it opens.
inline SeenBox whileShown(const std::function<void()>& show) {
    SeenBox seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        poll.stop();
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
    poll.start(10);
    // A box that never comes fails below; a loaded machine may take long to show one.
    QTimer::singleShot(60'000, &poll, [&] { poll.stop(); });
    show();
    return seen;
}

} // namespace fennotra::app
