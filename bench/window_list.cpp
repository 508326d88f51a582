// How the window copes with a long list: loading it through the load button,
// the first paint, jumping to the end, and the window's own share of each
// step of a run (event handling, progress bar, reading and replacing the
// entry), with no file work.
//
//   bench_window_list [--lines N] [--steps S]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another one
// (e.g. xcb under Xvfb, to include the drawing on a real display).
#include "bench/driven_window.h"
#include "bench/support.h"
#include "ui/qt/Dialogs.h"
#include "ui/qt/UFennotraMain.h"

#include <QApplication>
#include <QListView>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

using namespace fennotra::bench;

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Answers the open dialog with one file and everything else with "cancel".
class OneFile final : public fennotra::ui::Dialogs {
public:
    explicit OneFile(QString file) : file_(std::move(file)) {}
    std::optional<QString> openListFile(QWidget*, const QString&) override { return file_; }
    std::optional<QString> saveListFile(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseFolder(QWidget*) override { return std::nullopt; }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    void notify(QWidget*, const QString&, const QString&) override {}
    void showFailure(QWidget*, const QString&, const QString&) override {}

private:
    QString file_;
};

} // namespace

int main(int argc, char** argv) {
    std::size_t lines = 1'000'000;
    std::size_t steps = 20'000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--lines")
            lines = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--steps")
            steps = std::strtoull(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: bench_window_list [--lines N] [--steps S]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const TempFolder folder;
    const fsys::path list = folder.path() / "list.txt";
    writeGeneratedList(list, lines);

    fennotra::bench::DrivenWindow window(
        std::make_unique<OneFile>(QString::fromStdString(list.string())));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto* view = window.findChild<QListView*>(QStringLiteral("ListBox1"));
    const long kilobytesBefore = peakKilobytes();

    auto start = Clock::now();
    window.BitBtn1Click();
    const auto loaded = Clock::now() - start;
    start = Clock::now();
    view->viewport()->repaint();
    const auto painted = Clock::now() - start;
    start = Clock::now();
    view->scrollToBottom();
    view->viewport()->repaint();
    const auto atEnd = Clock::now() - start;
    const long kilobytesAfter = peakKilobytes();

    // What a copy run asks of the window for each entry.
    steps = std::min(steps, window.entryCount());
    window.setProgressPosition(0);
    window.setProgressMaximum(steps);
    window.enterBusy();
    start = Clock::now();
    for (std::size_t i = 0; i < steps; ++i) {
        window.wake();
        window.waitForEvents();
        window.setProgressPosition(window.progressPosition() + 1);
        std::u16string entry = window.entry(i);
        window.replaceEntry(i, fennotra::runs::EntryResult::copied(std::move(entry), u"copied"));
    }
    const auto stepping = Clock::now() - start;
    window.leaveBusy();

    std::printf("platform            %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("lines               %zu\n", window.entryCount());
    std::printf("load (click)        %.1f ms\n", ms(loaded));
    std::printf("first paint         %.1f ms\n", ms(painted));
    std::printf("jump to end, paint  %.1f ms\n", ms(atEnd));
    std::printf("peak memory         +%ld KiB\n", kilobytesAfter - kilobytesBefore);
    std::printf("run steps           %zu in %.1f ms, %.1f us each\n", steps, ms(stepping),
                steps ? ms(stepping) * 1000 / static_cast<double>(steps) : 0.0);
    return 0;
}
