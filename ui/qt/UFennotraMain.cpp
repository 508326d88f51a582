#include "ui/qt/UFennotraMain.h"

#include "fs/fs.h"
#include "listfile/listfile.h"
#include "listfile/report.h"
#include "runs/runs.h"
#include "text/utf8.h"
#include "ui/qt/CloseButton.h"
#include "ui/qt/EntryListModel.h"
#include "ui/qt/EntryListView.h"
#include "ui/qt/GlyphButton.h"
#include "ui/qt/QtDialogs.h"
#include "ui/qt/RunProgressBar.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

using fennotra::ui::Dialogs;
using fennotra::ui::EntryListModel;

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& picture) {
    auto* button = new fennotra::ui::GlyphButton(caption, picture, parent);
    button->setObjectName(QLatin1String(name));
    // Enter clicks the focused button, as Space does.
    button->setAutoDefault(true);
    return button;
}

QFrame* makePanel(QWidget* parent, const char* name, int height) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setFixedHeight(height);
    return panel;
}

QString toQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A local file's URL as the path the file operations take. On POSIX the
// name's bytes are the URL's decoded bytes, and those that are not UTF-8 are
// kept as U+DC80..U+DCFF (toLocalFile() would make them U+FFFD).
QString localPath(const QUrl& url) {
#ifdef Q_OS_UNIX
    if (url.host().isEmpty()) {
        const QByteArray bytes =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        std::u16string path;
        fennotra::text::appendUtf8(std::string_view(bytes.constData(), bytes.size()), path,
                                   fennotra::text::Utf8Mode::KeepBytes);
        return QString::fromStdU16String(path);
    }
#endif
    return QDir::toNativeSeparators(url.toLocalFile());
}

// The one local file a drag carries, else nothing.
std::optional<QString> draggedListFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    return localPath(urls.first());
}

} // namespace

TKarvelundMoveBilder::TKarvelundMoveBilder(QWidget* parent)
    : TKarvelundMoveBilder(std::make_unique<fennotra::ui::QtDialogs>(), parent) {}

TKarvelundMoveBilder::TKarvelundMoveBilder(std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(std::move(dialogs)) {
    // The pictures live in this static library; make sure they are linked in.
    Q_INIT_RESOURCE(pictures);

    setWindowTitle(QStringLiteral("Karvelund flytta bilder     version 1.0"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    buildControls();
    layOutControls();
    buildListActions();
    setAcceptDrops(true);

    connectHandler(BitBtn1, &TKarvelundMoveBilder::BitBtn1Click, OnClose::Close);
    connectHandler(BitBtn2, &TKarvelundMoveBilder::BitBtn2Click, OnClose::WaitForRun);
    connectHandler(BitBtn3, &TKarvelundMoveBilder::BitBtn3Click, OnClose::WaitForRun);
    connectHandler(Button7, &TKarvelundMoveBilder::Button7Click, OnClose::Close);

    resize(847, 529);
}

TKarvelundMoveBilder::~TKarvelundMoveBilder() {
    // A window destroyed mid-run must not leave the wait cursor behind.
    if (busy_.busy())
        QApplication::restoreOverrideCursor();
}

void TKarvelundMoveBilder::buildControls() {
    Panel2 = makePanel(this, "Panel2", 41);
    BitBtn1 = makeButton(Panel2, "BitBtn1", QStringLiteral("Välj fil med bilder..."), {});
    BitBtn2 = makeButton(Panel2, "BitBtn2", QStringLiteral("Kopiera bilderna till..."),
                         QStringLiteral(":/pictures/copy.xpm"));
    BitBtn3 = makeButton(Panel2, "BitBtn3", QStringLiteral("Radera bilderna..."),
                         QStringLiteral(":/pictures/delete.xpm"));
    // The layout's widths were made for a narrower font than a desktop may
    // give for Tahoma (Debian: DejaVu Sans): they are minimums, and a wider
    // caption widens its button, the next one keeping its gap.
    const auto width = [](const QPushButton* button, int layoutWidth) {
        return std::max(layoutWidth, button->sizeHint().width());
    };
    BitBtn1->setGeometry(8, 8, width(BitBtn1, 129), 25);
    BitBtn2->setGeometry(504, 8, width(BitBtn2, 155), 25);
    BitBtn3->setGeometry(std::max(664, BitBtn2->geometry().right() + 1 + 5), 8, width(BitBtn3, 121),
                         25);

    Label1 = new QLabel(QStringLiteral("Bilder i vald fil:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFixedHeight(13);

    entries_ = new EntryListModel(this);
    ListBox1 = new fennotra::ui::EntryListView(entries_, this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(Label1->text());

    Panel1 = makePanel(this, "Panel1", 33);
    ProgressBar1 = new fennotra::ui::RunProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    Button7 = new fennotra::ui::CloseButton(Panel1);
    Button7->setFixedWidth(100);
    Button7->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    setTabOrder(Button7, ListBox1);
    setTabOrder(ListBox1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    Button7->setFocus();
}

// Top to bottom: the button panel, the caption, the list taking all the room
// left, the bottom panel. The top buttons keep their place at the left; the
// close button keeps to the right edge and the bar takes the rest.
void TKarvelundMoveBilder::layOutControls() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Panel2);
    column->addWidget(Label1);
    column->addWidget(ListBox1, 1);
    column->addWidget(Panel1);

    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    auto* barMargins = new QHBoxLayout;
    barMargins->setContentsMargins(3, 3, 3, 3);
    barMargins->addWidget(ProgressBar1);
    bottom->addLayout(barMargins, 1);
    bottom->addWidget(Button7);
}

// The report can be kept: a line or all of them copied, or the list saved.
void TKarvelundMoveBilder::buildListActions() {
    const auto command = [this](const QString& text, const QKeySequence& keys, Handler handler) {
        auto* action = new QAction(text, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this,
                [this, handler] { runHandler(handler, OnClose::Close); });
        addAction(action);
        return action;
    };
    copyLineAction_ = command(QStringLiteral("Kopiera rad"), QKeySequence::Copy,
                              &TKarvelundMoveBilder::copySelectedLine);
    copyAllAction_ = command(QStringLiteral("Kopiera alla rader"), QKeySequence(),
                             &TKarvelundMoveBilder::copyAllLines);
    saveAction_ = command(QStringLiteral("Spara listan som..."), QKeySequence::Save,
                          &TKarvelundMoveBilder::saveListAs);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            &TKarvelundMoveBilder::showListMenu);
}

// Made for each request, so that it shows what can be done right now. It pops
// up without a loop of its own: a copy run goes on while it is open.
void TKarvelundMoveBilder::showListMenu(const QPoint& at) {
    auto* menu = new QMenu(ListBox1);
    menu->setObjectName(QStringLiteral("ListMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto offer = [menu](QAction* command, bool enabled) {
        QAction* item = menu->addAction(command->text(), command, &QAction::trigger);
        item->setShortcut(command->shortcut());
        item->setShortcutVisibleInContextMenu(true);
        item->setEnabled(enabled);
    };
    offer(copyLineAction_, ListBox1->hasSelectedLine());
    offer(copyAllAction_, entryCount() > 0);
    offer(saveAction_, !busy_.busy());
    menu->popup(ListBox1->viewport()->mapToGlobal(at));
}

std::vector<std::u16string> TKarvelundMoveBilder::allLines() {
    std::vector<std::u16string> lines;
    lines.reserve(entryCount());
    for (std::size_t row = 0; row < entryCount(); ++row)
        lines.push_back(entry(row));
    return lines;
}

// The list's own commands, run as the buttons' handlers are.
void TKarvelundMoveBilder::copySelectedLine() {
    ListBox1->copySelectedLine();
}

void TKarvelundMoveBilder::copyAllLines() {
    ListBox1->copyAllLines();
}

// A save dialog opened during a run would hold the run up, so there is none.
void TKarvelundMoveBilder::saveListAs() {
    if (busy_.busy())
        return;
    const QString folder =
        lastListFile_.empty() ? QString() : QFileInfo(toQString(lastListFile_)).absolutePath();
    const std::optional<QString> chosen = dialogs_->saveListFile(this, folder);
    if (!chosen)
        return;
    const std::u16string path = chosen->toStdU16String();
    const fennotra::fs::Result saved =
        fennotra::fs::replaceFile(path, fennotra::listfile::encodeReport(allLines()));
    if (!saved)
        throw std::runtime_error(fennotra::listfile::saveFailureMessage(path, saved.error));
}

void TKarvelundMoveBilder::connectHandler(QPushButton* button, Handler handler, OnClose onClose) {
    connect(button, &QPushButton::clicked, this,
            [this, handler, onClose] { runHandler(handler, onClose); });
}

// Nothing may leave a slot: a failure goes to the failure display after the
// handler's own guards ran, and the window stays usable. A close asked for
// during a run takes effect once the run and its notices are over.
void TKarvelundMoveBilder::runHandler(Handler handler, OnClose onClose) {
    using Kind = fennotra::ui::HandlerRunner::Kind;
    const bool closeNow = runner_.run(
        onClose == OnClose::WaitForRun ? Kind::Run : Kind::Plain,
        [this, handler] { (this->*handler)(); },
        [this](std::exception_ptr failure) { reportFailure(failure); });
    if (closeNow)
        close();
}

void TKarvelundMoveBilder::reportFailure(std::exception_ptr failure) {
    try {
        if (failureHandler_) {
            failureHandler_(failure);
            return;
        }
        QMessageBox::critical(this, QCoreApplication::applicationName(),
                              toQString(fennotra::ui::failureMessage(failure)));
    } catch (...) {
        // Showing the failure failed too; there is no one left to tell.
    }
}

// The load handler's order is the shared window logic's; this window lends it
// its dialog, list and caption.
class TKarvelundMoveBilder::ListView final : public fennotra::ui::LoadView {
public:
    explicit ListView(TKarvelundMoveBilder& window) : window_(window) {}

    std::optional<std::u16string> chooseListFile(const std::u16string& lastPath) override {
        const std::optional<QString> chosen =
            window_.dialogs_->openListFile(&window_, toQString(lastPath));
        if (!chosen)
            return std::nullopt;
        return chosen->toStdU16String();
    }
    void replaceAllEntries(fennotra::listfile::EntryList entries) override {
        window_.entries_->replaceAll(std::move(entries));
        // A new list starts at its first rows with nothing selected.
        window_.ListBox1->clearSelection();
        window_.ListBox1->scrollToTop();
    }
    void setCountCaption(const std::u16string& caption) override {
        window_.Label1->setText(toQString(caption));
        window_.ListBox1->setAccessibleName(window_.Label1->text());
    }

private:
    TKarvelundMoveBilder& window_;
};

void TKarvelundMoveBilder::BitBtn1Click() {
    ListView view(*this);
    fennotra::ui::loadChosenListFile(view, lastListFile_);
}

void TKarvelundMoveBilder::openListFile(const QString& path) {
    if (busy_.busy())
        return;
    try {
        ListView view(*this);
        fennotra::ui::loadListFileAt(view, path.toStdU16String(), lastListFile_);
    } catch (...) {
        reportFailure(std::current_exception());
    }
}

void TKarvelundMoveBilder::BitBtn2Click() {
    fennotra::runs::copyRun(*this);
}

void TKarvelundMoveBilder::BitBtn3Click() {
    fennotra::runs::deleteRun(*this);
}

void TKarvelundMoveBilder::Button7Click() {
    close();
}

std::size_t TKarvelundMoveBilder::entryCount() {
    return entries_->size();
}

std::u16string TKarvelundMoveBilder::entry(std::size_t index) {
    return entries_->at(index);
}

void TKarvelundMoveBilder::replaceEntry(std::size_t index, std::u16string text) {
    entries_->replace(index, std::move(text));
}

void TKarvelundMoveBilder::setProgressMaximum(std::size_t maximum) {
    ProgressBar1->setRunMaximum(maximum, busy_.busy());
}

void TKarvelundMoveBilder::setProgressPosition(std::size_t position) {
    ProgressBar1->setRunPosition(position, busy_.busy());
}

std::size_t TKarvelundMoveBilder::progressPosition() {
    return ProgressBar1->runPosition();
}

// The busy state's order is the shared window logic's.
void TKarvelundMoveBilder::enterBusy() {
    busy_.enter(*this);
}

void TKarvelundMoveBilder::leaveBusy() {
    busy_.leave(*this);
    ProgressBar1->showPosition();
}

// The cursor change goes straight to the window system; no events are
// handled on the way.
void TKarvelundMoveBilder::showWaitCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void TKarvelundMoveBilder::showDefaultCursor() {
    QApplication::restoreOverrideCursor();
}

void TKarvelundMoveBilder::setButtonEnabled(fennotra::ui::RunButton button, bool enabled) {
    QPushButton* const buttons[] = {BitBtn1, BitBtn2, BitBtn3, Button7};
    buttons[static_cast<int>(button)]->setEnabled(enabled);
}

void TKarvelundMoveBilder::takePendingEvents() {
    QCoreApplication::processEvents();
}

void TKarvelundMoveBilder::waitForEvents() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Called from the run's worker threads: the event dispatcher's wake-up is the
// one call Qt makes safe from any thread, and it is kept until the next wait.
void TKarvelundMoveBilder::wake() {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        dispatcher->wakeUp();
}

std::optional<std::u16string> TKarvelundMoveBilder::chooseFolder() {
    const std::optional<QString> folder = dialogs_->chooseFolder(this);
    if (!folder)
        return std::nullopt;
    return folder->toStdU16String();
}

bool TKarvelundMoveBilder::confirm(const std::u16string& text, const std::u16string& caption) {
    return dialogs_->confirm(this, toQString(text), toQString(caption));
}

void TKarvelundMoveBilder::notify(const std::u16string& text, const std::u16string& caption) {
    dialogs_->notify(this, toQString(text), toQString(caption));
}

// Centred in the free area of its screen the first time it shows, so that no
// panel or task bar covers part of it; a maximised or minimised start stays so.
void TKarvelundMoveBilder::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (placed_ || event->spontaneous())
        return;
    placed_ = true;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QScreen* shownOn = screen();
    if (!shownOn)
        return;
    const QRect area = shownOn->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
}

// A copy run goes on to its last entry when the window is closed meanwhile;
// the window closes once the run is over.
void TKarvelundMoveBilder::closeEvent(QCloseEvent* event) {
    if (!runner_.closeRequested()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// A list file dropped from the file manager loads as if chosen in the open
// dialog. The load runs once the drop is over, so that a failure box does not
// hold up the program the file came from. During a run nothing is taken.
void TKarvelundMoveBilder::dragEnterEvent(QDragEnterEvent* event) {
    if (!busy_.busy() && draggedListFile(event->mimeData()))
        event->acceptProposedAction();
}

void TKarvelundMoveBilder::dragMoveEvent(QDragMoveEvent* event) {
    if (!busy_.busy() && draggedListFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TKarvelundMoveBilder::dropEvent(QDropEvent* event) {
    const std::optional<QString> dropped = draggedListFile(event->mimeData());
    if (busy_.busy() || !dropped) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QMetaObject::invokeMethod(
        this, [this, path = *dropped] { openListFile(path); }, Qt::QueuedConnection);
}
