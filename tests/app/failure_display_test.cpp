#include "app/application.h"
#include "app/failure_display.h"
#include "tests/app/box_watch.h"
#include "tests/app/qt_printing.h"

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

struct TitleCase {
    QString path;
    PathSeparators separators;
    QString title;
};

TEST(FailureTitle, isTheExecutablesNameUpToItsFirstFullStopInTitleCase) {
    const QString longName = QString(300, u'K');
    const TitleCase cases[] = {
        {"Fennotra", PathSeparators::Slash, "Fennotra"},
        {"FENNOTRA.V2.EXE", PathSeparators::SlashOrBackslash, "Fennotra"},
        {"/usr/local/bin/Fennotra", PathSeparators::Slash, "Fennotra"},
        {"C:\\Program Files\\Karvelund\\FENNOTRA.EXE", PathSeparators::SlashOrBackslash,
         "Fennotra"},
        {"C:/Program Files/Karvelund\\fennotra.exe", PathSeparators::SlashOrBackslash, "fennotra"},
        // A backslash is part of a POSIX file name.
        {"/opt/bilder\\FENNOTRA", PathSeparators::Slash, "bilder\\fennotra"},
        {"/opt/MoveBilder", PathSeparators::Slash, "Movebilder"},
        {"/opt/ÅNGSTRÖM.bin", PathSeparators::Slash, "Ångström"},
        {"/opt/.hidden", PathSeparators::Slash, ""},
        {"/opt/", PathSeparators::Slash, ""},
        // Only the first 256 characters of the name are read, so a full stop
        // beyond them does not count.
        {"/opt/" + longName, PathSeparators::Slash, "K" + QString(255, u'k')},
        {"/opt/" + longName + ".exe", PathSeparators::Slash, "K" + QString(255, u'k')},
        {"/opt/" + QString(255, u'X') + "😀", PathSeparators::Slash, "X" + QString(254, u'x')},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(titleFromExecutablePath(c.path, c.separators), c.title);
    }
}

TEST(FailureMessage, gainsAFullStopOnlyAfterACharacterAboveTheFullStop) {
    const std::pair<QString, QString> cases[] = {
        {"Cannot open file", "Cannot open file."},
        {"Error 5", "Error 5."},
        {"Why?", "Why?."},
        {"Ends in slash/", "Ends in slash/."}, // U+002F, the first above
        {"Grön är ö", "Grön är ö."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"(quoted)", "(quoted)"},
        {"Trailing space ", "Trailing space "},
        {"Dash -", "Dash -"}, // U+002D, just below
        {"", ""},
    };
    for (const auto& [message, shown] : cases) {
        SCOPED_TRACE(message.toStdString());
        EXPECT_EQ(withClosingFullStop(message), shown);
    }
}

// Throws the messages as a std::nested_exception chain, innermost first.
std::exception_ptr chain(const std::vector<std::string>& fromInnermost) {
    std::function<void(std::size_t)> raise = [&](std::size_t level) {
        if (level == 0) {
            throw std::runtime_error(fromInnermost[0]);
        }
        try {
            raise(level - 1);
        } catch (...) {
            std::throw_with_nested(std::runtime_error(fromInnermost[level]));
        }
    };
    try {
        raise(fromInnermost.size() - 1);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::exception_ptr outOfMemoryInside(const std::string& outer) {
    try {
        try {
            throw std::bad_alloc();
        } catch (...) {
            std::throw_with_nested(std::runtime_error(outer));
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(FailureMessage, isTheInnermostNonEmptyMessage) {
    const std::pair<std::exception_ptr, QString> cases[] = {
        {chain({"Cannot open file \"/tmp/x\". No such file or directory"}),
         "Cannot open file \"/tmp/x\". No such file or directory"},
        {chain({"Kan inte öppna"}), "Kan inte öppna"},
        {chain({"inner", "outer"}), "inner"},
        {chain({"", "outer"}), "outer"},
        {chain({"", "middle", "outer"}), "middle"},
        {chain({"inner", "", "outer"}), "inner"},
        {std::make_exception_ptr(std::bad_alloc()), "Out of memory"},
        {std::make_exception_ptr(std::bad_array_new_length()), "Out of memory"},
        {outOfMemoryInside("while loading"), "Out of memory"},
        {std::make_exception_ptr(42), "An unexpected error occurred"},
        {nullptr, ""},
    };
    for (const auto& [failure, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        EXPECT_EQ(failureMessage(failure), message);
    }
}

TEST(FailureBox, showsTheMessageAsPlainTextUnderTheProgramsTitleWithTheErrorIcon) {
    QWidget window;
    window.show();
    auto* grabbing = new QWidget(&window);
    grabbing->show();
    grabbing->grabMouse();

    const SeenBox box = whileShown(
        [&] { showFailure(&window, chain({"Cannot open file \"/tmp/<b>x</b>?\". Not found?"})); });

    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, "app_tests");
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
    QWidget window;
    const SeenBox box = whileShown([&] { showFailure(&window, nullptr); });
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
    std::vector<QString> shown;
    app->setFailureHandler(
        [&](std::exception_ptr failure) { shown.push_back(failureMessage(failure)); });

    Thrower thrower;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
    EXPECT_TRUE(shown.empty()) << "shown from the event loop, not inside the failed event";
    QCoreApplication::processEvents();
    app->setFailureHandler(nullptr);

    EXPECT_EQ(shown, std::vector<QString>{"thrown from an event handler"});
}

} // namespace
} // namespace fennotra::app
