// Decoding of list files without a byte-order mark: the system's 8-bit ("ANSI")
// code page. One implementation per platform, chosen in CMakeLists.txt.
#pragma once

#include <string>
#include <string_view>

namespace fennotra::listfile {

// Appends the UTF-16 form of `bytes`, read in the system's ANSI code page.
// Never fails: every byte sequence decodes to something.
// The entry list calls this for one line at a time, when the line is asked
// for, never with CR, LF or NUL in `bytes`: lines are split on the raw bytes,
// so the code page must keep those three single bytes (every system code page does).
void appendAnsi(std::string_view bytes, std::u16string& out);

} // namespace fennotra::listfile
