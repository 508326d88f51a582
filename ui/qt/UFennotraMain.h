// The main window: the entry list with its count caption, the progress bar,
// and the four buttons that load a list file, run the copy or the delete and
// close the window. It is also what the batch runs work on.
#pragma once

#include "runs/host.h"
#include "ui/shared/layout.h"
#include "ui/shared/list_drop.h"
#include "ui/shared/window_logic.h"

#include <QString>
#include <QWidget>
#include <cstddef>
#include <exception>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace fennotra::ui {
class CloseBoxWatch;
class Dialogs;
class EntryListModel;
class EntryListView;
class RunProgressBar;
} // namespace fennotra::ui

class TKarvelundMoveBilder : public QWidget, public fennotra::ui::WindowView {
    Q_OBJECT
public:
    explicit TKarvelundMoveBilder(QWidget* parent = nullptr);
    // Tests hand in dialogs that answer from a script.
    explicit TKarvelundMoveBilder(std::unique_ptr<fennotra::ui::Dialogs> dialogs,
                                  QWidget* parent = nullptr);
    ~TKarvelundMoveBilder() override;

    // Loads the list file at `path` as BitBtn1Click does once its dialog is
    // confirmed, for a file dropped on the window or named when the program
    // starts. A failure goes to the failure display; nothing happens while a
    // run is busy.
    void loadListFileAt(const QString& path);
    // The failure display, for failures from any of the window's events.
    void showFailure(std::exception_ptr failure);

    // The runs' view of the window.
    std::size_t entryCount() override;
    std::u16string entry(std::size_t index) override;
    void replaceEntry(std::size_t index, fennotra::runs::EntryResult result) override;
    void setProgressMaximum(std::size_t maximum) override;
    void setProgressPosition(std::size_t position) override;
    std::size_t progressPosition() override;
    void waitForEvents() override;
    void wake() override;

    // The runs' dialogs and busy state, as the window's logic asks for them.
    std::optional<std::u16string> chooseFolder() override;
    bool confirm(const std::u16string& text, const std::u16string& caption) override;
    void notify(const std::u16string& text, const std::u16string& caption) override;
    void enterBusy() override;
    void leaveBusy() override;

protected:
    // What the buttons do. Called directly, failures reach the caller rather
    // than the failure display.
    void BitBtn1Click(); // choose and load a list file
    void BitBtn2Click(); // the copy run
    void BitBtn3Click(); // the delete run
    void Button7Click(); // close the window

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    void buildListActions();
    void showListMenu(const QPoint& at);
    void measureControls();
    void placeControls();
    QPushButton* button(fennotra::ui::WindowButton which) const;

    // fennotra::ui::WindowView
    std::optional<std::u16string> chooseListFile(const std::u16string& lastPath) override;
    std::optional<std::u16string> chooseSaveFile(const std::u16string& folder) override;
    void replaceAllEntries(fennotra::listfile::EntryList entries) override;
    void setCountCaption(const std::u16string& caption) override;
    std::optional<std::size_t> selectedLine() override;
    void putOnClipboard(const std::u16string& text) override;
    void showWaitCursor() override;
    void showDefaultCursor() override;
    void setButtonEnabled(fennotra::ui::WindowButton button, bool enabled) override;
    void takePendingEvents() override;
    std::u16string executablePath() override;
    void showErrorBox(const std::u16string& text, const std::u16string& title) override;
    void closeWindow() override;

    std::unique_ptr<fennotra::ui::Dialogs> dialogs_;
    fennotra::ui::MainWindowLogic logic_{*this};
    fennotra::ui::ListDrop drop_{logic_};
    std::unique_ptr<fennotra::ui::CloseBoxWatch> closeBoxWatch_;
    fennotra::ui::EntryListModel* entries_ = nullptr;

    QFrame* Panel2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QLabel* Label1 = nullptr;
    fennotra::ui::EntryListView* ListBox1 = nullptr;
    QFrame* Panel1 = nullptr;
    fennotra::ui::RunProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button7 = nullptr;
    // Qt scales the window for the screen itself; it is laid out at the
    // design's own dpi.
    static constexpr int kLayoutDpi = 96;
    fennotra::ui::Measured measured_;
    bool placed_ = false;
};
