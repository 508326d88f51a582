// The box that shows a failure that left an event handler. Its title and
// message follow the shared failure texts (ui/shared/failure_text.h).
#pragma once

#include <exception>

class QWidget;

namespace fennotra::app {

// Shows the failure in a modal error box owned by owner and returns when the
// user has dismissed it. Shows nothing for an empty pointer.
void showFailure(QWidget* owner, std::exception_ptr failure);

} // namespace fennotra::app
