#include "app/application.h"

#include "app/toolkit_translations.h"

namespace fennotra::app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    startGuard.reset();
    installToolkitTranslations(*this);
}

// Qt cannot carry an exception through its event dispatch: one that leaves
// an event handler and gets past here ends the program. Caught here, it is
// shown and the window goes on. The box comes up from the event loop rather
// than inside the failed event, so a paint or a key event is never re-entered
// while the box is open.
bool Application::notify(QObject* receiver, QEvent* event) {
    if (!failureHandler_) {
        return QApplication::notify(receiver, event);
    }
    std::exception_ptr failure;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        failure = std::current_exception();
    }
    QMetaObject::invokeMethod(
        this, [this, failure] { failureHandler_(failure); }, Qt::QueuedConnection);
    return false;
}

} // namespace fennotra::app
