#include "app/startup.h"

#include "text/utf8.h"

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace fennotra::app {

namespace {

constexpr std::string_view hint = "start it from a desktop session or under xvfb-run.";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

enum class Needs { Nothing, X11, Wayland, Either };

// QT_QPA_PLATFORM may list fallbacks ("wayland;xcb") and options after ':'.
Needs displayNeeds(std::string_view platform) {
    if (platform.empty()) {
        return Needs::Either;
    }
    bool x11 = false;
    bool wayland = false;
    while (!platform.empty()) {
        const std::size_t end = std::min(platform.find(';'), platform.size());
        const std::string_view name = platform.substr(0, std::min(platform.find(':'), end));
        if (name == "xcb") {
            x11 = true;
        } else if (name.starts_with("wayland")) {
            wayland = true;
        } else if (!name.empty()) {
            return Needs::Nothing;
        }
        platform.remove_prefix(std::min(end + 1, platform.size()));
    }
    if (x11 && wayland) {
        return Needs::Either;
    }
    return x11 ? Needs::X11 : wayland ? Needs::Wayland : Needs::Either;
}

std::string noDisplay(std::string_view unset) {
    return "Fennotra: no display found (" + std::string(unset) + "); " + std::string(hint);
}

// The toolkit's own messages, held while it starts.
QtMessageHandler previousHandler = nullptr;
std::vector<std::pair<QtMsgType, QString>> held;

void holdOrQuit(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    (void)context;
    if (type != QtFatalMsg) {
        held.emplace_back(type, text);
        return;
    }
    // A held warning names the cause ("could not connect to display :9", else
    // the first one); the fatal message itself is a long help text.
    QString cause = held.empty() ? text : held.front().second;
    const auto named = std::find_if(held.begin(), held.end(), [](const auto& message) {
        return message.second.contains(QLatin1String("display"), Qt::CaseInsensitive);
    });
    if (named != held.end()) {
        cause = named->second;
    }
    cause = cause.section(u'\n', 0, 0).trimmed();
    std::fprintf(stderr, "Fennotra: no usable display (%s); %s\n", cause.toLocal8Bit().constData(),
                 std::string(hint).c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

DisplaySettings currentDisplaySettings(int argc, char** argv) {
    DisplaySettings settings{environment("QT_QPA_PLATFORM"), environment("DISPLAY"),
                             environment("WAYLAND_DISPLAY")};
    // The toolkit reads -platform from the command line before the variable.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform") {
            settings.platform = argv[i + 1];
        }
    }
    return settings;
}

std::optional<std::string> missingDisplayMessage(const DisplaySettings& settings) {
    const bool x11 = !settings.x11Display.empty();
    const bool wayland = !settings.waylandDisplay.empty();
    switch (displayNeeds(settings.platform)) {
    case Needs::Nothing:
        return std::nullopt;
    case Needs::X11:
        return x11 ? std::nullopt : std::optional(noDisplay("DISPLAY is unset"));
    case Needs::Wayland:
        return wayland ? std::nullopt : std::optional(noDisplay("WAYLAND_DISPLAY is unset"));
    case Needs::Either:
        break;
    }
    return x11 || wayland ? std::nullopt
                          : std::optional(noDisplay("DISPLAY and WAYLAND_DISPLAY are unset"));
}

std::optional<QString> listFileArgument(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '\0')
        return std::nullopt;
#ifdef Q_OS_UNIX
    // The name's own bytes, as the list's entries keep them: a byte that is
    // not UTF-8 (a Latin-1 name) must not become U+FFFD and name no file.
    std::u16string path;
    text::appendUtf8(argv[1], path, text::Utf8Mode::KeepBytes);
    return QString::fromStdU16String(path);
#else
    return QFile::decodeName(argv[1]);
#endif
}

ToolkitStartGuard::ToolkitStartGuard() {
    held.clear();
    previousHandler = qInstallMessageHandler(holdOrQuit);
}

ToolkitStartGuard::~ToolkitStartGuard() {
    qInstallMessageHandler(previousHandler);
    for (const auto& [type, text] : held) {
        // Category and source are lost; the text is what matters.
        const QMessageLogContext context;
        if (previousHandler) {
            previousHandler(type, context, text);
        } else {
            qt_message_output(type, context, text);
        }
    }
    held.clear();
}

} // namespace fennotra::app
