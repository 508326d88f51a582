// The failure box as the program wires it to the real window.
#include "app/failure_display.h"
#include "tests/app/box_watch.h"
#include "ui/Dialogs.h"
#include "ui/UFennotraMain.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace fennotra::app {
namespace {

// Answers the open dialog with a fixed path; the load's failure is what counts.
class OpenAnswers : public ui::Dialogs {
public:
    explicit OpenAnswers(QString path) : path_(std::move(path)) {}
    std::optional<QString> openListFile(QWidget*, const QString&) override { return path_; }
    std::optional<QString> saveListFile(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseFolder(QWidget*) override { return std::nullopt; }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    void notify(QWidget*, const QString&, const QString&) override {}

private:
    QString path_;
};

TEST(WindowFailure, aListFileThatCannotBeOpenedIsShownAndTheWindowStaysUsable) {
    const QTemporaryDir folder;
    const QString missing = folder.filePath("saknas.txt");
    TKarvelundMoveBilder window(std::make_unique<OpenAnswers>(missing));
    window.setFailureHandler([&](std::exception_ptr failure) { showFailure(&window, failure); });
    window.show();

    const SeenBox box = whileShown([&] { window.findChild<QPushButton*>("BitBtn1")->click(); });

    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.parent, &window);
    EXPECT_TRUE(box.text.startsWith("Cannot open file \"" + missing + "\". "))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(".")) << box.text.toStdString();
    for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3", "Button7"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(window.findChild<QPushButton*>(name)->isEnabled());
    }
    EXPECT_EQ(window.findChild<QLabel*>("Label1")->text(), "Bilder i vald fil:");
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace fennotra::app
