#include "app/application.h"
#include "app/startup.h"
#include "runs/runs.h"
#include "ui/qt/UFennotraMain.h"

#include <QIcon>
#include <cstdio>

int main(int argc, char* argv[]) {
    using namespace fennotra::app;
    fennotra::runs::allowEveryDescriptor();

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (const auto message = missingDisplayMessage(currentDisplaySettings(argc, argv))) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return 1;
    }
#endif
    // Per-monitor scaling is on in Qt 6; passing fractions through keeps
    // 150 % at 150 % (847 x 529 becomes 1271 x 794) instead of rounding to 200 %.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    // Qt's own dialogs on every desktop: a platform theme would hand the file
    // dialog over to the desktop's, which behaves differently.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

    // The desktop entry's id: what Wayland compositors match the window with.
    QGuiApplication::setDesktopFileName(QStringLiteral("fennotra"));
    Application app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/fennotra.png")));

    TKarvelundMoveBilder window;
    // The window shows its handlers' failures itself; this is the rest.
    app.setFailureHandler([&window](std::exception_ptr failure) { window.showFailure(failure); });
    window.show();
    // "Fennotra PATH", as the file manager starts it for a list file: loaded
    // once the window is up, so that a failure shows over it.
    if (const auto named = listFileArgument(argc, argv))
        QMetaObject::invokeMethod(
            &window, [&window, path = *named] { window.loadListFileAt(path); },
            Qt::QueuedConnection);
    return app.exec();
}
