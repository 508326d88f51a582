// The texts of the failure display: its title, made from the executable's
// name, and its message with the closing full stop.
#pragma once

#include "fs/path_rules.h"

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace fennotra::ui {

// Receives a failure that left an event handler, to show or record it.
using FailureHandler = std::function<void(std::exception_ptr)>;

// The file name of `path` (at most 256 code units of it, never half a
// character), up to its first full stop, the first character as it is and
// the rest lower case: "C:\\Prog\\FENNOTRA.V2.EXE" gives "Fennotra".
std::u16string titleFromExecutablePath(std::u16string_view path,
                                       fs::PathStyle style = fs::kNativePathStyle);

// Ends the message with a full stop unless it is empty or its last code unit
// is at most U+002E (a full stop, '!', ')', a space, ...).
std::u16string withClosingFullStop(std::u16string message);

// The message a failure carries: what() read as UTF-8, the innermost
// non-empty one of a nested chain, "Out of memory" for a failed allocation.
// Empty for an empty pointer.
std::u16string failureMessage(std::exception_ptr failure);

} // namespace fennotra::ui
