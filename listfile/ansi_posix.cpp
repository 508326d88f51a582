// On Linux and other POSIX systems the 8-bit system encoding is UTF-8, while
// file names are bytes in whatever encoding made them. Each byte that is not
// UTF-8 (a Latin-1 name from an old camera or share) is kept as U+DC80..U+DCFF,
// so that the entry still names that very file and, as with any 8-bit code
// page, every list loads.
#include "listfile/ansi.h"
#include "text/utf8.h"

namespace fennotra::listfile {

void appendAnsi(std::string_view bytes, std::u16string& out) {
    text::appendUtf8(bytes, out, text::Utf8Mode::KeepBytes);
}

} // namespace fennotra::listfile
