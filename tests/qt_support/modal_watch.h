// Acting on the modal dialogs a test makes come up: the test's own call runs
// the dialog's event loop, so the answer comes from a timer inside it.
#pragma once

#include <QDeadlineTimer>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

namespace fennotra::testing {

// How long a wait for something the window does gives up after, in ms: long
// enough for a loaded machine and the sanitizers, as every wait polls.
inline constexpr int kPatience = 60'000;

// Runs `act` on the next modal dialog to come up, from inside its own event
// loop. Watching ends when the watch does, or after kPatience.
class ModalWatch final : public QObject {
public:
    explicit ModalWatch(std::function<void(QWidget*)> act);

    // A watch that gives up with no dialog come fails the test when set.
    bool failWhenNoneCame = false;
    // A watch made with new ends itself once it acted or gave up when set.
    bool deleteWhenDone = false;

private:
    void poll();
    void finish();

    std::function<void(QWidget*)> act_;
    QTimer timer_;
    QDeadlineTimer deadline_;
};

// Runs `act` on the next modal dialog to come up; a dialog that does not
// come within kPatience fails the test instead of hanging it.
void whenModalShows(std::function<void(QWidget*)> act);

// What the message box that a call opened looked like.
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

// Runs show() and records and closes with OK the message box it opens, if
// any; a call that opens none gives a box not seen.
SeenBox whileShown(const std::function<void()>& show);

} // namespace fennotra::testing
