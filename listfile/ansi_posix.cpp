// On Linux and other POSIX systems the 8-bit system encoding is UTF-8. It is
// read leniently (each broken sequence becomes U+FFFD) so that, as with any
// 8-bit code page, every file loads.
#include "listfile/ansi.h"
#include "text/utf8.h"

namespace fennotra::listfile {

void appendAnsi(std::string_view bytes, std::u16string& out) {
    text::appendUtf8(bytes, out, text::Utf8Mode::Lenient);
}

} // namespace fennotra::listfile
