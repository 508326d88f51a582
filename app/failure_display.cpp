#include "app/failure_display.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>
#include <algorithm>
#include <new>

namespace fennotra::app {

namespace {

// Enough for any real file name; a longer one is cut rather than read whole.
constexpr qsizetype maxTitleSource = 256;

bool usesBackslash(PathSeparators separators) {
    if (separators == PathSeparators::Native) {
#ifdef Q_OS_WIN
        return true;
#else
        return false;
#endif
    }
    return separators == PathSeparators::SlashOrBackslash;
}

QStringView fileNameOf(QStringView path, PathSeparators separators) {
    qsizetype cut = path.lastIndexOf(u'/');
    if (usesBackslash(separators)) {
        cut = std::max(cut, path.lastIndexOf(u'\\'));
    }
    return path.mid(cut + 1);
}

// Cutting inside a surrogate pair would leave half a character behind.
QStringView leftWholeCharacters(QStringView text, qsizetype count) {
    if (text.size() <= count) {
        return text;
    }
    if (count > 0 && text[count - 1].isHighSurrogate()) {
        --count;
    }
    return text.left(count);
}

QString messageOf(const std::exception& failure) {
    return QString::fromUtf8(failure.what());
}

// Walks a std::nested_exception chain from the outside in.
QString innermostMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& outer) {
        QString inner;
        try {
            std::rethrow_if_nested(outer);
        } catch (...) {
            inner = innermostMessage(std::current_exception());
        }
        return inner.isEmpty() ? messageOf(outer) : inner;
    } catch (...) {
        // Nothing of ours throws anything but std::exception; say at least that
        // something went wrong.
        return QStringLiteral("An unexpected error occurred");
    }
}

void releaseMouseGrab() {
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
}

} // namespace

QString titleFromExecutablePath(const QString& path, PathSeparators separators) {
    QStringView name = leftWholeCharacters(fileNameOf(path, separators), maxTitleSource);
    const qsizetype stop = name.indexOf(u'.');
    if (stop >= 0) {
        name = name.left(stop);
    }
    const qsizetype first = (!name.isEmpty() && name[0].isHighSurrogate()) ? 2 : 1;
    if (name.size() <= first) {
        return name.toString();
    }
    return name.left(first).toString() + name.mid(first).toString().toLower();
}

QString withClosingFullStop(QString message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        message.append(u'.');
    }
    return message;
}

QString failureMessage(std::exception_ptr failure) {
    if (!failure) {
        return {};
    }
    return innermostMessage(failure);
}

void showFailure(QWidget* owner, std::exception_ptr failure) {
    if (!failure) {
        return;
    }
    // A grab left behind by the failed handler would keep the box from
    // getting the click on OK.
    releaseMouseGrab();
    QMessageBox box(QMessageBox::Critical,
                    titleFromExecutablePath(QCoreApplication::applicationFilePath()),
                    withClosingFullStop(failureMessage(failure)), QMessageBox::Ok, owner);
    // Messages carry file names, which must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace fennotra::app
