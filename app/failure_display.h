// The box that shows a failure that left an event handler, and the pure
// pieces it is built from, kept apart so that they can be checked without it.
#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace fennotra::app {

enum class PathSeparators {
    Slash,            // POSIX: only '/' separates folders
    SlashOrBackslash, // Windows: either
    Native,
};

// The box's caption, made from the executable's path: the file name, at most
// 256 characters of it, up to its first full stop, the first character as it
// is and the rest lower case ("FENNOTRA.V2.EXE" gives "Fennotra").
QString titleFromExecutablePath(const QString& path,
                                PathSeparators separators = PathSeparators::Native);

// Ends the message with a full stop unless its last character is one of the
// marks up to U+002E (a full stop, '!', ')', a space, ...) or it is empty.
QString withClosingFullStop(QString message);

// The user's message carried by a failure: what() as UTF-8, the innermost
// non-empty one of a nested chain, "Out of memory" for a failed allocation.
QString failureMessage(std::exception_ptr failure);

// Shows the failure in a modal error box owned by owner and returns when the
// user has dismissed it. Shows nothing for an empty pointer.
void showFailure(QWidget* owner, std::exception_ptr failure);

} // namespace fennotra::app
