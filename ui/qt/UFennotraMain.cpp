#include "ui/qt/UFennotraMain.h"

#include "listfile/listfile.h"
#include "text/utf8.h"
#include "ui/qt/CloseButton.h"
#include "ui/qt/EntryListModel.h"
#include "ui/qt/EntryListView.h"
#include "ui/qt/GlyphButton.h"
#include "ui/qt/QtDialogs.h"
#include "ui/qt/RunProgressBar.h"
#include "ui/shared/layout.h"
#include "ui/shared/texts.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if QT_CONFIG(xcb)
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

using fennotra::ui::Dialogs;
using fennotra::ui::EntryListModel;
using fennotra::ui::ListCommand;
using fennotra::ui::Shortcut;
using fennotra::ui::WindowButton;

namespace {

QString toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* makeButton(QWidget* parent, const char* name, std::u16string_view caption,
                        const QString& picture) {
    auto* button = new fennotra::ui::GlyphButton(toQString(caption), picture, parent);
    button->setObjectName(QLatin1String(name));
    // Enter clicks the focused button, as Space does.
    button->setAutoDefault(true);
    return button;
}

QFrame* makePanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

QRect toQRect(const fennotra::ui::Box& box) {
    return {box.left, box.top, box.width, box.height};
}

// A control inside a panel goes where the layout puts it in the window.
void placeIn(QWidget* control, const fennotra::ui::Box& panel, const fennotra::ui::Box& box) {
    control->setGeometry(box.left - panel.left, box.top - panel.top, box.width, box.height);
}

QKeySequence keysOf(Shortcut shortcut) {
    switch (shortcut) {
    case Shortcut::CtrlC:
        return QKeySequence::Copy;
    case Shortcut::CtrlS:
        return QKeySequence::Save;
    case Shortcut::None:
        break;
    }
    return {};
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

// The files a drag carries; what is no local file comes as an empty path.
std::vector<std::u16string> draggedFiles(const QMimeData* data) {
    std::vector<std::u16string> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        files.push_back(url.isLocalFile() ? localPath(url).toStdU16String() : std::u16string());
    return files;
}

} // namespace

namespace fennotra::ui {

// Hears the window manager's close box for one window before Qt does: Qt
// drops a close request for a window a modal box blocks, so one that comes
// while the done notice is up, or just before it, would be lost. Only X11
// says so in a form that can be read here; elsewhere it hears nothing.
class CloseBoxWatch final : public QAbstractNativeEventFilter {
public:
    CloseBoxWatch(const QWidget& window, std::function<void()> heard)
        : window_(window), heard_(std::move(heard)) {
#if QT_CONFIG(xcb)
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection) // the offscreen platform answers without one
            return;
        protocols_ = atom(connection, "WM_PROTOCOLS");
        deleteWindow_ = atom(connection, "WM_DELETE_WINDOW");
        if (protocols_ != XCB_ATOM_NONE && deleteWindow_ != XCB_ATOM_NONE)
            QCoreApplication::instance()->installNativeEventFilter(this);
#endif
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
#if QT_CONFIG(xcb)
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->format == 32 && client->type == protocols_ &&
            client->data.data32[0] == deleteWindow_ && window_.internalWinId() != 0 &&
            client->window == static_cast<xcb_window_t>(window_.internalWinId()))
            heard_();
#else
        Q_UNUSED(type);
        Q_UNUSED(message);
#endif
        return false; // Qt goes on to handle it as ever
    }

private:
#if QT_CONFIG(xcb)
    static xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        if (!reply)
            return XCB_ATOM_NONE;
        const xcb_atom_t found = reply->atom;
        std::free(reply);
        return found;
    }

    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
#endif
    const QWidget& window_;
    std::function<void()> heard_;
};

} // namespace fennotra::ui

TKarvelundMoveBilder::TKarvelundMoveBilder(QWidget* parent)
    : TKarvelundMoveBilder(std::make_unique<fennotra::ui::QtDialogs>(), parent) {}

TKarvelundMoveBilder::TKarvelundMoveBilder(std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(std::move(dialogs)) {
    // The pictures live in this static library; make sure they are linked in.
    Q_INIT_RESOURCE(pictures);

    setWindowTitle(toQString(fennotra::ui::kWindowCaption));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    buildControls();
    measureControls();
    buildListActions();
    setAcceptDrops(true);

    for (WindowButton which : fennotra::ui::kWindowButtons)
        connect(button(which), &QPushButton::clicked, this, [this, which] { logic_.click(which); });
    // During a run the close box is noted as soon as it is heard; at other
    // times Qt's own close event does it all.
    closeBoxWatch_ = std::make_unique<fennotra::ui::CloseBoxWatch>(*this, [this] {
        if (logic_.runInProgress())
            logic_.closeRequested();
    });

    const fennotra::ui::Size designed = fennotra::ui::designedClient(kLayoutDpi);
    resize(designed.width, designed.height);
    placeControls();
}

TKarvelundMoveBilder::~TKarvelundMoveBilder() {
    // A window destroyed mid-run must not leave the wait cursor behind.
    if (logic_.busy())
        QApplication::restoreOverrideCursor();
}

void TKarvelundMoveBilder::buildControls() {
    Panel2 = makePanel(this, "Panel2");
    BitBtn1 = makeButton(Panel2, "BitBtn1", fennotra::ui::kBitBtn1Caption, {});
    BitBtn2 = makeButton(Panel2, "BitBtn2", fennotra::ui::kBitBtn2Caption,
                         QStringLiteral(":/pictures/copy.xpm"));
    BitBtn3 = makeButton(Panel2, "BitBtn3", fennotra::ui::kBitBtn3Caption,
                         QStringLiteral(":/pictures/delete.xpm"));
    Label1 = new QLabel(toQString(fennotra::ui::kNoListCaption), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);

    entries_ = new EntryListModel(this);
    ListBox1 = new fennotra::ui::EntryListView(entries_, this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(Label1->text());

    Panel1 = makePanel(this, "Panel1");
    ProgressBar1 = new fennotra::ui::RunProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));

    Button7 = new fennotra::ui::CloseButton(Panel1);

    setTabOrder(Button7, ListBox1);
    setTabOrder(ListBox1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    Button7->setFocus();
}

// What the shared layout needs to know of the font and the style in use: the
// width each button asks for (its style's frame around picture and caption)
// and a line of text. The window is no smaller than shows every control whole.
void TKarvelundMoveBilder::measureControls() {
    measured_ = {BitBtn1->sizeHint().width(), BitBtn2->sizeHint().width(),
                 BitBtn3->sizeHint().width(), Button7->sizeHint().width(),
                 Label1->fontMetrics().height()};
    const fennotra::ui::Size least = fennotra::ui::minimumClient(kLayoutDpi, measured_);
    setMinimumSize(least.width, least.height);
}

void TKarvelundMoveBilder::placeControls() {
    const fennotra::ui::Layout l = fennotra::ui::layOut({width(), height()}, kLayoutDpi, measured_);
    Panel2->setGeometry(toQRect(l.topPanel));
    placeIn(BitBtn1, l.topPanel, l.chooseButton);
    placeIn(BitBtn2, l.topPanel, l.copyButton);
    placeIn(BitBtn3, l.topPanel, l.deleteButton);
    Label1->setGeometry(toQRect(l.countCaption));
    ListBox1->setGeometry(toQRect(l.list));
    Panel1->setGeometry(toQRect(l.bottomPanel));
    placeIn(ProgressBar1, l.bottomPanel, l.progressBar);
    placeIn(Button7, l.bottomPanel, l.closeButton);
}

void TKarvelundMoveBilder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeControls();
}

// Another font or style asks for other widths.
void TKarvelundMoveBilder::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    const bool built = Button7 != nullptr; // the window's own font comes first
    if (built && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        measureControls();
        placeControls();
    }
}

// The list's commands that have keys work anywhere in the window.
void TKarvelundMoveBilder::buildListActions() {
    for (const fennotra::ui::ListMenuItem& item : logic_.listMenu()) {
        if (item.shortcut == Shortcut::None)
            continue;
        auto* action = new QAction(toQString(item.text), this);
        action->setShortcut(keysOf(item.shortcut));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this,
                [this, command = item.command] { logic_.listCommand(command); });
        addAction(action);
    }
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            &TKarvelundMoveBilder::showListMenu);
}

// It pops up without a loop of its own: a copy run goes on while it is open.
void TKarvelundMoveBilder::showListMenu(const QPoint& at) {
    auto* menu = new QMenu(ListBox1);
    menu->setObjectName(QStringLiteral("ListMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const fennotra::ui::ListMenuItem& item : logic_.listMenu()) {
        QAction* offered =
            menu->addAction(toQString(item.text), this,
                            [this, command = item.command] { logic_.listCommand(command); });
        offered->setShortcut(keysOf(item.shortcut));
        offered->setShortcutVisibleInContextMenu(true);
        offered->setEnabled(item.enabled);
    }
    menu->popup(ListBox1->viewport()->mapToGlobal(at));
}

void TKarvelundMoveBilder::BitBtn1Click() {
    logic_.BitBtn1Click();
}

void TKarvelundMoveBilder::BitBtn2Click() {
    logic_.BitBtn2Click();
}

void TKarvelundMoveBilder::BitBtn3Click() {
    logic_.BitBtn3Click();
}

void TKarvelundMoveBilder::Button7Click() {
    logic_.Button7Click();
}

void TKarvelundMoveBilder::loadListFileAt(const QString& path) {
    logic_.loadListFileAt(path.toStdU16String());
}

void TKarvelundMoveBilder::showFailure(std::exception_ptr failure) {
    logic_.showFailure(failure);
}

std::size_t TKarvelundMoveBilder::entryCount() {
    return entries_->size();
}

std::u16string TKarvelundMoveBilder::entry(std::size_t index) {
    return entries_->at(index);
}

void TKarvelundMoveBilder::replaceEntry(std::size_t index, fennotra::runs::EntryResult result) {
    entries_->replace(index, result);
}

void TKarvelundMoveBilder::setProgressMaximum(std::size_t maximum) {
    ProgressBar1->setRunMaximum(maximum, logic_.busy());
}

void TKarvelundMoveBilder::setProgressPosition(std::size_t position) {
    ProgressBar1->setRunPosition(position, logic_.busy());
}

std::size_t TKarvelundMoveBilder::progressPosition() {
    return ProgressBar1->runPosition();
}

void TKarvelundMoveBilder::enterBusy() {
    logic_.enterBusy();
}

void TKarvelundMoveBilder::leaveBusy() {
    logic_.leaveBusy();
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

QPushButton* TKarvelundMoveBilder::button(WindowButton which) const {
    QPushButton* const buttons[] = {BitBtn1, BitBtn2, BitBtn3, Button7};
    return buttons[static_cast<int>(which)];
}

void TKarvelundMoveBilder::setButtonEnabled(WindowButton which, bool enabled) {
    button(which)->setEnabled(enabled);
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

std::optional<std::u16string> TKarvelundMoveBilder::chooseListFile(const std::u16string& lastPath) {
    const std::optional<QString> chosen = dialogs_->openListFile(this, toQString(lastPath));
    if (!chosen)
        return std::nullopt;
    return chosen->toStdU16String();
}

std::optional<std::u16string> TKarvelundMoveBilder::chooseSaveFile(const std::u16string& folder) {
    const std::optional<QString> chosen = dialogs_->saveListFile(this, toQString(folder));
    if (!chosen)
        return std::nullopt;
    return chosen->toStdU16String();
}

void TKarvelundMoveBilder::replaceAllEntries(fennotra::listfile::EntryList entries) {
    entries_->replaceAll(std::move(entries));
    // A new list starts at its first rows with nothing selected.
    ListBox1->clearSelection();
    ListBox1->scrollToTop();
}

void TKarvelundMoveBilder::setCountCaption(const std::u16string& caption) {
    Label1->setText(toQString(caption));
    ListBox1->setAccessibleName(Label1->text());
}

std::optional<std::size_t> TKarvelundMoveBilder::selectedLine() {
    return ListBox1->selectedRow();
}

void TKarvelundMoveBilder::putOnClipboard(const std::u16string& text) {
    QGuiApplication::clipboard()->setText(toQString(text));
}

std::u16string TKarvelundMoveBilder::executablePath() {
    return QCoreApplication::applicationFilePath().toStdU16String();
}

void TKarvelundMoveBilder::showErrorBox(const std::u16string& text, const std::u16string& title) {
    dialogs_->showFailure(this, toQString(text), toQString(title));
}

void TKarvelundMoveBilder::closeWindow() {
    close();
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
    const fennotra::ui::Point at = fennotra::ui::centredIn(
        {area.x(), area.y(), area.width(), area.height()}, {outer.width(), outer.height()});
    move(at.x, at.y);
}

// A copy run goes on to its last entry when the window is closed meanwhile;
// the window closes once the run is over.
void TKarvelundMoveBilder::closeEvent(QCloseEvent* event) {
    if (!logic_.closeRequested()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// A list file dropped from the file manager (ui/shared/list_drop.h).
void TKarvelundMoveBilder::dragEnterEvent(QDragEnterEvent* event) {
    if (drop_.accepts(draggedFiles(event->mimeData())))
        event->acceptProposedAction();
}

void TKarvelundMoveBilder::dragMoveEvent(QDragMoveEvent* event) {
    if (drop_.accepts(draggedFiles(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TKarvelundMoveBilder::dropEvent(QDropEvent* event) {
    if (!drop_.take(draggedFiles(event->mimeData()))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QMetaObject::invokeMethod(
        this, [this] { drop_.loadDropped(); }, Qt::QueuedConnection);
}
