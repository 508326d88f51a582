// The application object. The window's click handlers pass their failures on
// themselves; this is the net under every other event handler.
#pragma once

#include "app/startup.h"
#include "ui/shared/failure_text.h"

#include <QApplication>
#include <optional>

namespace fennotra::app {

namespace detail {
// A base, so that the guard is in place before QApplication starts the
// window system and can be ended as soon as it has.
struct StartGuarded {
    std::optional<ToolkitStartGuard> startGuard{std::in_place};
};
} // namespace detail

class Application : private detail::StartGuarded, public QApplication {
public:
    Application(int& argc, char** argv);

    // Receives every exception that escapes an event handler. Without one,
    // such an exception ends the program as it would without this class.
    void setFailureHandler(ui::FailureHandler handler) { failureHandler_ = std::move(handler); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    ui::FailureHandler failureHandler_;
};

} // namespace fennotra::app
