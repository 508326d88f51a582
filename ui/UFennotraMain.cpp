#include "ui/UFennotraMain.h"

#include "listfile/listfile.h"
#include "runs/runs.h"
#include "ui/EntryListModel.h"
#include "ui/GlyphButton.h"
#include "ui/QtDialogs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

using fennotra::ui::Dialogs;
using fennotra::ui::EntryListModel;

namespace {

// Every row is as high as the first and lines are cut at the right edge, so
// a replaced line never moves another row: it is repainted alone. QListView
// itself would lay out every row again for each replaced line, which makes a
// run over a long list slow down with the square of its length.
class EntryListView final : public QListView {
public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
};

// The close button's tooltip comes half a second after the pointer rests on
// it; the rest of its look is the application's own style.
class QuickTooltipStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 500;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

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

int barValue(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

// True when the bar would show `value` exactly as it shows its own value now:
// the filled part ends on the same pixel and neither end is reached or left.
bool looksTheSame(const QProgressBar& bar, int value) {
    const int shown = bar.value();
    if (value == shown)
        return true;
    const int low = bar.minimum();
    const int high = bar.maximum();
    if (shown <= low || shown >= high || value <= low || value >= high)
        return false;
    const qint64 range = qint64(high) - low;
    const qint64 width = std::max(1, bar.width());
    return (value - low) * width / range == (shown - low) * width / range;
}

QString toQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString messageOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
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

    connectHandler(BitBtn1, &TKarvelundMoveBilder::BitBtn1Click, OnClose::Close);
    connectHandler(BitBtn2, &TKarvelundMoveBilder::BitBtn2Click, OnClose::WaitForRun);
    connectHandler(BitBtn3, &TKarvelundMoveBilder::BitBtn3Click, OnClose::WaitForRun);
    connectHandler(Button7, &TKarvelundMoveBilder::Button7Click, OnClose::Close);

    resize(847, 529);
}

TKarvelundMoveBilder::~TKarvelundMoveBilder() {
    // A window destroyed mid-run must not leave the wait cursor behind.
    if (busy_)
        QApplication::restoreOverrideCursor();
}

void TKarvelundMoveBilder::buildControls() {
    Panel2 = makePanel(this, "Panel2", 41);
    BitBtn1 = makeButton(Panel2, "BitBtn1", QStringLiteral("Välj fil med bilder..."), {});
    BitBtn1->setGeometry(8, 8, 129, 25);
    BitBtn2 = makeButton(Panel2, "BitBtn2", QStringLiteral("Kopiera bilderna till..."),
                         QStringLiteral(":/pictures/copy.xpm"));
    BitBtn2->setGeometry(504, 8, 155, 25);
    BitBtn3 = makeButton(Panel2, "BitBtn3", QStringLiteral("Radera bilderna..."),
                         QStringLiteral(":/pictures/delete.xpm"));
    BitBtn3->setGeometry(664, 8, 121, 25);

    Label1 = new QLabel(QStringLiteral("Bilder i vald fil:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFixedHeight(13);

    entries_ = new EntryListModel(this);
    ListBox1 = new EntryListView(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setModel(entries_);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setWordWrap(false);
    ListBox1->setTextElideMode(Qt::ElideNone);
    ListBox1->setAccessibleName(Label1->text());

    Panel1 = makePanel(this, "Panel1", 33);
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    showProgress();

    Button7 = makeButton(Panel1, "Button7", QStringLiteral("&Stäng"),
                         QStringLiteral(":/pictures/close.xpm"));
    Button7->setAccessibleName(QStringLiteral("Stäng"));
    Button7->setToolTip(QStringLiteral("Stänger Duzovorev"));
    Button7->setToolTipDuration(2500);
    auto* tooltipStyle = new QuickTooltipStyle;
    tooltipStyle->setParent(Button7);
    Button7->setStyle(tooltipStyle);
    Button7->installEventFilter(this);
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

void TKarvelundMoveBilder::connectHandler(QPushButton* button, Handler handler, OnClose onClose) {
    connect(button, &QPushButton::clicked, this,
            [this, handler, onClose] { runHandler(handler, onClose); });
}

// Nothing may leave a slot: a failure goes to the failure display after the
// handler's own guards ran, and the window stays usable. A close asked for
// during a run takes effect once the run and its notices are over.
void TKarvelundMoveBilder::runHandler(Handler handler, OnClose onClose) {
    const bool isRun = onClose == OnClose::WaitForRun;
    if (isRun)
        ++runsInProgress_;
    try {
        (this->*handler)();
    } catch (...) {
        reportFailure(std::current_exception());
    }
    if (isRun)
        --runsInProgress_;
    if (runsInProgress_ == 0 && closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
}

void TKarvelundMoveBilder::reportFailure(std::exception_ptr failure) {
    try {
        if (failureHandler_) {
            failureHandler_(failure);
            return;
        }
        QMessageBox::critical(this, QCoreApplication::applicationName(), messageOf(failure));
    } catch (...) {
        // Showing the failure failed too; there is no one left to tell.
    }
}

void TKarvelundMoveBilder::BitBtn1Click() {
    const std::optional<QString> chosen = dialogs_->openListFile(this, lastListFile_);
    if (!chosen)
        return;
    // The dialog reopens on this name, also when loading it fails.
    lastListFile_ = *chosen;
    fennotra::listfile::Entries loaded = fennotra::listfile::loadListFile(chosen->toStdU16String());
    const std::size_t count = loaded.size();
    entries_->replaceAll(std::move(loaded));
    Label1->setText(toQString(fennotra::listfile::countCaption(count)));
    ListBox1->setAccessibleName(Label1->text());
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
    progressMaximum_ = maximum;
    progressPosition_ = std::min(progressPosition_, progressMaximum_);
    showProgress();
}

void TKarvelundMoveBilder::setProgressPosition(std::size_t position) {
    progressPosition_ = std::min(position, progressMaximum_);
    showProgress();
}

std::size_t TKarvelundMoveBilder::progressPosition() {
    return progressPosition_;
}

// A bar with an empty range would show a busy animation; an empty list shows
// an empty bar instead. A run moves the bar once per entry, and the bar works
// out its whole look for every move, even one it cannot show; so it is told
// only of moves of at least one pixel and of reaching either end. Each move
// it shows is repainted at once, which costs far more than copying a small
// file; during a run it therefore moves at most 25 times a second, plus at
// both ends, and leaving the run shows where it stopped.
void TKarvelundMoveBilder::showProgress() {
    if (progressMaximum_ == 0) {
        ProgressBar1->setRange(0, 1);
        ProgressBar1->setValue(0);
        return;
    }
    ProgressBar1->setRange(0, barValue(progressMaximum_));
    const int value = barValue(progressPosition_);
    if (looksTheSame(*ProgressBar1, value))
        return;
    constexpr auto kMoveInterval = std::chrono::milliseconds(40);
    const auto now = std::chrono::steady_clock::now();
    const bool atAnEnd = value == 0 || value == ProgressBar1->maximum();
    if (busy_ && !atAnEnd && now - barMoved_ < kMoveInterval)
        return;
    ProgressBar1->setValue(value);
    barMoved_ = now;
}

void TKarvelundMoveBilder::enterBusy() {
    // The cursor change goes straight to the window system; no events are
    // handled on the way.
    if (!busy_)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    busy_ = true;
    setButtonsEnabled(false);
}

void TKarvelundMoveBilder::leaveBusy() {
    if (busy_) {
        // What came in since the window last handled events (the run's last
        // lines, or its flush) is taken in while the window is still busy:
        // clicks on the disabled buttons do nothing, and a close request
        // waits for the end of the run instead of being lost behind the done
        // notice, which blocks the window.
        QCoreApplication::processEvents();
        QApplication::restoreOverrideCursor();
    }
    busy_ = false;
    showProgress();
    setButtonsEnabled(true);
}

void TKarvelundMoveBilder::setButtonsEnabled(bool enabled) {
    for (QPushButton* button : {BitBtn1, BitBtn2, BitBtn3, Button7})
        button->setEnabled(enabled);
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

// Centred in the free area of its screen the first time it shows.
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
    if (runsInProgress_ > 0) {
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// The close button's tooltip shows only while the button can be pressed.
bool TKarvelundMoveBilder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Button7 && event->type() == QEvent::ToolTip && !Button7->isEnabled())
        return true;
    return QWidget::eventFilter(watched, event);
}
