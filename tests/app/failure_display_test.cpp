/*
 * Checks how a failure reaches the user. showFailure turns an exception_ptr into one modal error
 * box, or into nothing when the pointer is null, and the application object passes an exception
 * that escapes an event handler to the function given to setFailureHandler. The box tests make the
 * call inside whileShown and judge the record it returns; the last test needs the process's
 * application object to be an Application.
 */
#include "app/application.h"
#include "tests/qt_support/modal_watch.h"
#include "tests/qt_support/qt_printing.h"
#include "ui/qt/UFennotraMain.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace fennotra::app {
namespace {

using testing::SeenBox;
using testing::whileShown;

TEST(FailureBox, showsTheMessageAsPlainTextUnderTheProgramsTitleWithTheErrorIcon) {
    TKarvelundMoveBilder window;
    window.show();
    // This child holds the mouse when the failure comes. A grab still held would keep clicks from
    // the box, so the record must show no grabber.
    auto* grabbing = new QWidget(&window);
    grabbing->show();
    grabbing->grabMouse();

    const SeenBox box = whileShown([&] {
        window.showFailure(std::make_exception_ptr(
            std::runtime_error("Cannot open file \"/tmp/<b>x</b>?\". Not found?")));
    });

    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, "app_tests");
    // A full stop follows even a message that ends in a question mark, and the tags stay as
    // literal characters.
    EXPECT_EQ(box.text, "Cannot open file \"/tmp/<b>x</b>?\". Not found?.");
    EXPECT_EQ(box.format, Qt::PlainText);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(box.parent, &window);
    EXPECT_TRUE(box.modal);
    EXPECT_EQ(box.grabber, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(FailureBox, showsNothingWithoutAFailure) {
    TKarvelundMoveBilder window;
    const SeenBox box = whileShown([&] { window.showFailure(nullptr); });
    EXPECT_FALSE(box.seen);
}

class Thrower : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("thrown from an event handler");
        }
        return QObject::event(event);
    }
};

TEST(ApplicationNet, passesAnExceptionFromAnyEventHandlerToTheFailureHandler) {
    auto* app = dynamic_cast<Application*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    std::vector<std::string> shown;
    app->setFailureHandler([&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            shown.push_back(e.what());
        }
    });

    Thrower thrower;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
    EXPECT_TRUE(shown.empty()) << "shown from the event loop, not inside the failed event";
    QCoreApplication::processEvents();
    // The handler refers to the local vector, so it is taken out before that vector goes.
    app->setFailureHandler(nullptr);

    EXPECT_EQ(shown, std::vector<std::string>{"thrown from an event handler"});
}

} // namespace
} // namespace fennotra::app
