// A window over scripted dialogs and a temporary tree, with ways to look at
// it as a user would.
#pragma once

#include "tests/qt_support/modal_watch.h"
#include "tests/qt_support/qt_printing.h"
#include "tests/support/temp_tree.h"
#include "tests/ui/fake_dialogs.h"
#include "ui/qt/UFennotraMain.h"

#include <QList>
#include <QRegion>
#include <QString>
#include <QUrl>
#include <exception>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QPushButton;

inline void PrintTo(const QRegion& region, std::ostream* out) {
    for (const QRect& r : region)
        *out << "[" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << "]";
}

namespace fennotra::testing {

// The busy state as the user sees it: which of BitBtn1, BitBtn2, BitBtn3 and
// Button7 are enabled, and the cursor.
inline const std::string kIdle = "buttons 1111, default cursor";
inline const std::string kBusy = "buttons 0000, wait cursor";

std::string messageOf(std::exception_ptr failure);
QString qpath(const std::filesystem::path& path);

// A shown window with scripted dialogs; failures are collected.
struct OpenWindow {
    OpenWindow();
    ~OpenWindow();

    template <typename T = QWidget> T* child(const char* name) const {
        T* found = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPushButton* button(const char* name) const;
    void click(const char* name) const;
    bool activate() const;
    // Drags the URLs onto the window as a file manager would; true when the
    // window takes the drag and then the drop.
    bool drop(const QList<QUrl>& urls) const;

    std::string busyState() const;
    std::vector<std::string> shownEntries() const;
    QString caption() const;

    FakeDialogs* dialogs = nullptr;
    std::unique_ptr<TKarvelundMoveBilder> window;
    // The failure display's texts.
    std::vector<std::string> failures;
};

// Writes a list file with these lines into `tree` and loads it through BitBtn1.
void loadList(const OpenWindow& open, const TempTree& tree, const std::vector<std::string>& lines);

class WindowTest : public ::testing::Test {
protected:
    void loadList(const std::vector<std::string>& lines) { testing::loadList(open, tree, lines); }

    TempTree tree;
    OpenWindow open;
    FakeDialogs& dialogs = *open.dialogs;
    TKarvelundMoveBilder& window = *open.window;
};

} // namespace fennotra::testing
