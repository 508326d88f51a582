// What the program settles before and while the toolkit starts: whether there
// is a display at all, and a one-line message instead of the toolkit's trace
// when there is none.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace fennotra::app {

// The settings that pick the window system: the platform asked for (by
// QT_QPA_PLATFORM or -platform, empty when neither) and the two displays.
struct DisplaySettings {
    std::string platform;
    std::string x11Display;
    std::string waylandDisplay;
};

DisplaySettings currentDisplaySettings(int argc, char** argv);

// The line to print when the settings leave no display to open, else nothing.
// Platforms that need no display (offscreen, vnc, ...) always pass.
std::optional<std::string> missingDisplayMessage(const DisplaySettings& settings);

// The list file named on the command line, read after the toolkit has taken
// its own options out of argv: the first argument left, or nothing. On POSIX
// its bytes that are not UTF-8 are kept as U+DC80..U+DCFF, as in a list.
std::optional<QString> listFileArgument(int argc, char** argv);

// While alive, a fatal message from the toolkit (it cannot open a display
// that is set but not there) ends the program with one line and exit code 1
// instead of the toolkit's trace and an abort. Other messages are held and
// passed on when the guard ends.
class ToolkitStartGuard {
public:
    ToolkitStartGuard();
    ~ToolkitStartGuard();
    ToolkitStartGuard(const ToolkitStartGuard&) = delete;
    ToolkitStartGuard& operator=(const ToolkitStartGuard&) = delete;
};

} // namespace fennotra::app
