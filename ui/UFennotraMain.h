// The main window. Placeholder until the window is built; the public
// interface below is what app/ relies on.
#pragma once

#include <QWidget>

#include <exception>
#include <functional>

class TKarvelundMoveBilder : public QWidget {
    Q_OBJECT
public:
    explicit TKarvelundMoveBilder(QWidget* parent = nullptr);

    // Receives every exception that leaves a click handler, after the
    // handler's own guards have run. The program shows it; tests record it.
    using FailureHandler = std::function<void(std::exception_ptr)>;
    void setFailureHandler(FailureHandler handler) { failureHandler_ = std::move(handler); }

private:
    FailureHandler failureHandler_;
};
