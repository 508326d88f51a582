// Decoding of list files without a byte-order mark: the system's 8-bit ("ANSI")
// code page. One implementation per platform, chosen in CMakeLists.txt.
#pragma once

#include <string>
#include <string_view>

namespace fennotra::listfile {

// Appends the UTF-16 form of `bytes`, read in the system's ANSI code page.
// Never fails: every byte sequence decodes to something.
// The loader calls this once per line, never with CR, LF or NUL in `bytes`,
// and widens lines that are pure ASCII itself, so the code page must map the
// bytes below 0x80 to the same characters (every such system code page does).
void appendAnsi(std::string_view bytes, std::u16string& out);

} // namespace fennotra::listfile
