/*
 * Checks the startup steps that need no window: which list file the arguments name, which message
 * a missing display gives, and how the real program ends without one. The first tests call the
 * functions directly, two of them over tables of cases. The NoDisplay tests start the built
 * executable as a child process, in an environment stripped by withoutDisplay, and judge its exit
 * and its output.
 */
#include "app/startup.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace fennotra::app {
namespace {

const std::string hint = "; start it from a desktop session or under xvfb-run.";

// `Fennotra PATH`: the path's bytes as they are, a Latin-1 byte kept as
// U+DC00 plus the byte, as the list loader keeps names.
TEST(ListFileArgument, keepsTheBytesOfTheName) {
    char program[] = "Fennotra";
    // E9 followed by r is not valid UTF-8, so the byte becomes 0xDC00 + 0xE9 = 0xDCE9. C3 A4 in
    // the next name is valid and becomes the single character ä. An empty argument counts as no
    // argument.
    char latin1[] = "/bilder/v\xE9r.txt";
    char utf8[] = "/bilder/\xC3\xA4.txt";
    char empty[] = "";
    const struct {
        std::vector<char*> argv;
        std::optional<QString> path;
    } cases[] = {
        {{program, latin1}, QString::fromStdU16String(u"/bilder/v\xDCE9r.txt")},
        {{program, utf8}, QString::fromStdU16String(u"/bilder/ä.txt")},
        {{program, empty}, std::nullopt},
        {{program}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Copied because data() of the const case would not give a plain char**.
        std::vector<char*> argv = c.argv;
        EXPECT_EQ(listFileArgument(static_cast<int>(argv.size()), argv.data()), c.path);
    }
}

TEST(DisplayCheck, refusesOnlyWhenThePlatformsDisplayIsUnset) {
    struct Case {
        DisplaySettings settings;
        std::optional<std::string> message;
    };
    // Each row gives the platform, DISPLAY and WAYLAND_DISPLAY. With no platform named, either
    // display will do. A named one looks at its own variable: xcb is refused without DISPLAY
    // although wayland-0 is set, and wayland is refused although :0 is. In a list such as
    // wayland;xcb one entry with a display is enough, and offscreen and vnc need none.
    const Case cases[] = {
        {{"", "", ""}, "Fennotra: no display found (DISPLAY and WAYLAND_DISPLAY are unset)" + hint},
        {{"", ":0", ""}, std::nullopt},
        {{"", "", "wayland-0"}, std::nullopt},
        {{"xcb", "", "wayland-0"}, "Fennotra: no display found (DISPLAY is unset)" + hint},
        {{"xcb:nograb", ":1", ""}, std::nullopt},
        {{"wayland", ":0", ""}, "Fennotra: no display found (WAYLAND_DISPLAY is unset)" + hint},
        {{"wayland-egl", "", "wayland-1"}, std::nullopt},
        {{"wayland;xcb", ":0", ""}, std::nullopt},
        {{"offscreen", "", ""}, std::nullopt},
        {{"vnc:size=800x600", "", ""}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("platform '" + c.settings.platform + "' DISPLAY '" + c.settings.x11Display +
                     "' WAYLAND_DISPLAY '" + c.settings.waylandDisplay + "'");
        EXPECT_EQ(missingDisplayMessage(c.settings), c.message);
    }
}

TEST(DisplayCheck, theCommandLinePlatformWinsOverTheVariable) {
    const QByteArray before = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "xcb");
    char program[] = "Fennotra";
    char option[] = "-platform";
    char value[] = "offscreen";
    char* argv[] = {program, option, value, nullptr};
    const DisplaySettings settings = currentDisplaySettings(3, argv);
    // The variable belongs to the whole process, so the former value goes back for the tests that
    // follow.
    qputenv("QT_QPA_PLATFORM", before);
    EXPECT_EQ(settings.platform, "offscreen");
}

struct Outcome {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// A child still running after 60 seconds is killed and waited for, so that a hang fails the
// caller's status check instead of blocking the suite.
Outcome runProgram(const QProcessEnvironment& environment) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(FENNOTRA_EXECUTABLE), {});
    if (!program.waitForFinished(60'000)) {
        program.kill();
        program.waitForFinished();
    }
    return {program.exitCode(), program.exitStatus(),
            QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

// QT_QPA_PLATFORM has to go as well: the suite's main sets it to offscreen when it is empty, and a
// child that inherited this would need no display and never reach the failure under test.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

// A local display number that no X server holds.
QString unusedDisplay() {
    // Either a socket or a lock file marks a number as taken: if 97 has one of them and 98 has
    // neither, the result is ":98".
    for (int number = 97;; ++number) {
        const QString n = QString::number(number);
        if (!QFile::exists("/tmp/.X11-unix/X" + n) && !QFile::exists("/tmp/.X" + n + "-lock")) {
            return ":" + n;
        }
    }
}

TEST(NoDisplay, theProgramSaysSoInOneLineAndFails) {
    const Outcome unset = runProgram(withoutDisplay());
    EXPECT_EQ(unset.status, QProcess::NormalExit);
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_EQ(unset.err, QString::fromStdString(
                             "Fennotra: no display found (DISPLAY and WAYLAND_DISPLAY are unset)" +
                             hint + "\n"));
    EXPECT_EQ(unset.out, "");
}

TEST(NoDisplay, aDisplayThatIsNotThereIsOneLineTooNotACrash) {
    QProcessEnvironment environment = withoutDisplay();
    const QString display = unusedDisplay();
    environment.insert("DISPLAY", display);
    const Outcome absent = runProgram(environment);
    EXPECT_EQ(absent.status, QProcess::NormalExit);
    EXPECT_EQ(absent.exitCode, 1);
    // DISPLAY is set here, so the message differs from the one for unset variables. The reason in
    // the parentheses is left open, except that the display's name must appear and the whole must
    // stay on one line.
    EXPECT_TRUE(absent.err.startsWith("Fennotra: no usable display (")) << absent.err.toStdString();
    EXPECT_TRUE(absent.err.contains(display)) << absent.err.toStdString();
    EXPECT_TRUE(absent.err.endsWith(QString::fromStdString(hint) + "\n"))
        << absent.err.toStdString();
    EXPECT_EQ(absent.err.count(u'\n'), 1) << absent.err.toStdString();
}

} // namespace
} // namespace fennotra::app
