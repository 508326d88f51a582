#include "ui/qt/QtDialogs.h"

#include "text/utf8.h"
#include "ui/qt/FolderChooserDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace fennotra::ui {

namespace {

// A Yes/No question offers no way to cancel: Escape and the close box leave it
// up, so only Yes or No ends it.
class QuestionBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    // Closing through Yes or No hides the box without reaching here.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// A box narrower than its title has the title cut by the window manager
// ("Infor…tion"). QMessageBox fixes its own size from its grid, so the room
// goes into the grid: the title in the desktop's font, bold as most title bars
// draw it, and the title bar's buttons beside it.
void makeRoomForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 4 * metrics.height();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// The monitor showing the active window, or else the main window.
QScreen* screenOfActiveWindow(QWidget* parent) {
    QWidget* reference = QApplication::activeWindow();
    if (!reference && parent)
        reference = parent->window();
    return reference ? reference->screen() : QGuiApplication::primaryScreen();
}

// Centred across the monitor, its top edge a third of the way down: where
// this dialog has always come up for the program's users, and on the monitor
// they are working on (the active window's), which need not be the main one.
void placeInUpperThird(QWidget& dialog, QWidget* parent) {
    const QScreen* screen = screenOfActiveWindow(parent);
    if (!screen)
        return;
    dialog.adjustSize();
    // adjustSize() keeps a window within two thirds of the screen; its own
    // size hint may ask for more.
    dialog.resize(dialog.size().expandedTo(
        dialog.sizeHint().boundedTo(screen->availableGeometry().size() * 9 / 10)));
    const QRect area = screen->geometry();
    const QSize size = dialog.size();
    dialog.move(area.x() + (area.width() - size.width()) / 2,
                area.y() + (area.height() - size.height()) / 3);
}

#ifdef Q_OS_UNIX
// The one name in `folder` that Qt shows as `shown`, with its bytes that are
// not UTF-8 kept as U+DC80..U+DCFF; nothing when none or several are.
std::optional<std::u16string> nameShownAs(const std::u16string& folder, const QString& shown) {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(
        ::opendir(text::toUtf8KeepingBytes(folder).c_str()), ::closedir);
    if (!listing)
        return std::nullopt;
    std::optional<std::u16string> found;
    int matches = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (QFile::decodeName(entry->d_name) != shown)
            continue;
        std::u16string kept;
        text::appendUtf8(entry->d_name, kept, text::Utf8Mode::KeepBytes);
        found = std::move(kept);
        ++matches;
    }
    return matches == 1 ? found : std::nullopt;
}
#endif

// Qt shows a name whose bytes are not UTF-8 (a Latin-1 name) with U+FFFD and
// gives it back so, naming no file. Each such part of the path is read back
// from its folder as bytes, as the list's entries keep them.
QString withNameBytes(const QString& chosen) {
#ifdef Q_OS_UNIX
    if (!chosen.contains(QChar(0xFFFD)) || !chosen.startsWith(u'/') || QFileInfo::exists(chosen))
        return chosen;
    std::u16string path;
    const QStringList parts = chosen.split(u'/');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        std::optional<std::u16string> part;
        if (parts[i].contains(QChar(0xFFFD)))
            part = nameShownAs(path.empty() ? u"/" : path, parts[i]);
        path += u'/';
        path += part ? *part : parts[i].toStdU16String();
    }
    return QString::fromStdU16String(path);
#else
    return chosen;
#endif
}

// A path holding kept bytes as the dialog can show it: U+FFFD, as the rows
// show them. withNameBytes() finds the name again.
QString shownPath(const QString& path) {
    std::u16string shown = path.toStdU16String();
    text::replaceUnpairedSurrogates(shown);
    return QString::fromStdU16String(shown);
}

// An existing file comes back exactly as it is; only a name that does not
// exist and has no suffix of its own gets ".txt". (Qt's own default suffix
// would turn an existing "lista" into "lista.txt".)
QString withDefaultSuffix(const QString& chosen) {
    const QFileInfo file(chosen);
    if (file.exists() || file.fileName().isEmpty() || file.fileName().contains(u'.') ||
        withNameBytes(chosen) != chosen)
        return chosen;
    return chosen + QStringLiteral(".txt");
}

// Qt's own file dialog, never the desktop's: only this one lets a name that
// does not exist be confirmed, takes the pre-filled path and can be placed.
class ListFileDialog final : public QFileDialog {
public:
    ListFileDialog(QWidget* parent, AcceptMode mode) : QFileDialog(parent) {
        setOption(DontUseNativeDialog);
        setAcceptMode(mode);
        // The name need not exist: a missing file is reported when it is loaded.
        setFileMode(AnyFile);
    }

    std::optional<QString> chosen() {
        if (exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList files = selectedFiles();
        if (files.isEmpty() || files.first().isEmpty())
            return std::nullopt;
        return withNameBytes(QDir::toNativeSeparators(files.first()));
    }

    // Qt's own size cuts the columns of the file list: the dialog opens large
    // enough for long names, the size, the type and the date in the font in
    // use (placeInUpperThird keeps it within the screen).
    QSize sizeHint() const override {
        const QFontMetrics metrics = fontMetrics();
        return QFileDialog::sizeHint().expandedTo(
            QSize(110 * metrics.averageCharWidth(), 32 * metrics.height()));
    }

protected:
    // Qt gives the name column most of the width and cuts the type and the
    // date: each column gets the width its texts need in the font in use, and
    // the name the rest.
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        auto* files = findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!files || files->header()->count() < 4)
            return;
        const QFontMetrics metrics = files->fontMetrics();
        const int room = 3 * metrics.averageCharWidth();
        const QString date = QLocale().toString(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)),
                                                QLocale::ShortFormat);
        const int widths[] = {metrics.horizontalAdvance(QStringLiteral("1023.99 KiB")) + room,
                              16 * metrics.averageCharWidth() + room,
                              metrics.horizontalAdvance(date) + room};
        QHeaderView* header = files->header();
        int rest = files->viewport()->width();
        for (int column = 1; column <= 3; ++column) {
            header->resizeSection(column, widths[column - 1]);
            rest -= widths[column - 1];
        }
        header->resizeSection(0, std::max(rest, 20 * metrics.averageCharWidth()));
    }

    // The suffix is settled before the dialog goes on, so that saving asks
    // about the very file that will be replaced. The name goes into the field
    // itself: selectFile() leaves a field that has the focus alone.
    void accept() override {
        const QStringList files = selectedFiles();
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (files.size() == 1 && field) {
            const QString named = withDefaultSuffix(files.first());
            if (named != files.first())
                field->setText(named);
        }
        QFileDialog::accept();
    }
};

} // namespace

std::optional<QString> QtDialogs::openListFile(QWidget* parent, const QString& lastPath) {
    ListFileDialog dialog(parent, QFileDialog::AcceptOpen);
    if (!lastPath.isEmpty())
        dialog.selectFile(shownPath(lastPath));
    placeInUpperThird(dialog, parent);
    return dialog.chosen();
}

std::optional<QString> QtDialogs::saveListFile(QWidget* parent, const QString& folder) {
    ListFileDialog dialog(parent, QFileDialog::AcceptSave);
    if (!folder.isEmpty())
        dialog.setDirectory(shownPath(folder));
    placeInUpperThird(dialog, parent);
    return dialog.chosen();
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* parent) {
    FolderChooserDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QString folder = dialog.chosenFolder();
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

bool QtDialogs::confirm(QWidget* parent, const QString& text, const QString& caption) {
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QuestionBox box(QMessageBox::Question, caption, shown, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setTextFormat(Qt::PlainText); // paths may hold '<' and '&'
    box.setDefaultButton(QMessageBox::Yes);
    makeRoomForTitle(box);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::notify(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    makeRoomForTitle(box);
    box.exec();
}

void QtDialogs::showFailure(QWidget* parent, const QString& text, const QString& title) {
    // A grab left behind by the failed handler would keep the box from
    // getting the click on OK.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText); // messages carry file names
    box.exec();
}

} // namespace fennotra::ui
