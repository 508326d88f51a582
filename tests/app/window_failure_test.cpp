// The failure box as the program wires it to the real window.
#include "tests/qt_support/modal_watch.h"
#include "ui/qt/UFennotraMain.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fennotra::app {
namespace {

using testing::SeenBox;
using testing::whileShown;

TEST(WindowFailure, aListFileThatCannotBeOpenedIsShownAndTheWindowStaysUsable) {
    const QTemporaryDir folder;
    const QString missing = folder.filePath("saknas.txt");
    TKarvelundMoveBilder window;
    window.show();

    // As when the file manager starts the program for a file that is gone.
    const SeenBox box = whileShown([&] { window.loadListFileAt(missing); });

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
