// Text put in lower case for display, by the system's own Unicode tables.
#pragma once

#include <cstddef>
#include <string>

namespace fennotra::text {

// Each character from `from` on in lower case: on Windows by CharLowerBuffW,
// whose tables may lower a surrogate pair too (Wine's do); on POSIX by the
// C.UTF-8 locale's tables, whatever locale the process runs in, one unit at a
// time, so that a character outside the Basic Multilingual Plane is kept.
void toLowerCase(std::u16string& text, std::size_t from = 0);

} // namespace fennotra::text
