/*
 * Drives a real window the way a user would and reads back what it shows. The constructor puts
 * scripted dialogs into the window and waits until it is exposed; from then on clicks and drops go
 * in as Qt events, and busyState, shownEntries and caption read the widgets themselves. loadList
 * ties the two sides together: it queues a path as the open dialog's answer before it clicks
 * BitBtn1, and then compares the rows with the lines it wrote.
 */
#include "tests/ui/ui_support.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace fennotra::testing {

// Rethrowing is the way to look inside an exception_ptr. The pointer must not be null, as
// std::rethrow_exception requires.
std::string messageOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "(not a std::exception)";
    }
}

QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

OpenWindow::OpenWindow() {
    auto fake = std::make_unique<FakeDialogs>();
    // The pointer is taken before the move below hands the dialogs to the window, so it must not
    // be used after the window is gone.
    dialogs = fake.get();
    window = std::make_unique<TKarvelundMoveBilder>(std::move(fake));
    dialogs->onFailure = [this](const QString& text) { failures.push_back(text.toStdString()); };
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), kPatience));
}

OpenWindow::~OpenWindow() {
    // A test that failed mid-run must not leave the cursor to the next one.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

QPushButton* OpenWindow::button(const char* name) const {
    return child<QPushButton>(name);
}

void OpenWindow::click(const char* name) const {
    QTest::mouseClick(button(name), Qt::LeftButton);
}

bool OpenWindow::activate() const {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get(), kPatience);
}

bool OpenWindow::drop(const QList<QUrl>& urls) const {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(400, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    // A refused drag gets no drop, so the drop event is not sent and the answer is false.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &dropped);
    return dropped.isAccepted();
}

std::string OpenWindow::busyState() const {
    std::string state = "buttons ";
    for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3", "Button7"})
        state += button(name)->isEnabled() ? '1' : '0';
    // Null when no override cursor is set, which counts as the default cursor.
    const QCursor* cursor = QApplication::overrideCursor();
    if (!cursor)
        return state + ", default cursor";
    return state + (cursor->shape() == Qt::WaitCursor ? ", wait cursor" : ", other cursor");
}

std::vector<std::string> OpenWindow::shownEntries() const {
    const QAbstractItemModel* rows = child<QListView>("ListBox1")->model();
    std::vector<std::string> entries;
    for (int row = 0; row < rows->rowCount(); ++row)
        entries.push_back(rows->index(row, 0).data().toString().toStdString());
    return entries;
}

QString OpenWindow::caption() const {
    return child<QLabel>("Label1")->text();
}

void loadList(const OpenWindow& open, const TempTree& tree, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    open.dialogs->openAnswers.push_back(qpath(tree.write("list.txt", text)));
    // The answer has to be queued before this click, since the dialog asks for it during the
    // click.
    open.click("BitBtn1");
    ASSERT_TRUE(open.failures.empty()) << open.failures.front();
    ASSERT_EQ(open.shownEntries(), lines);
}

} // namespace fennotra::testing
