// On Windows the 8-bit system encoding is the active ANSI code page, decoded by
// the system itself, so every byte sequence maps as the system maps it.
#include "listfile/ansi.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <algorithm>
#include <climits>
#include <windows.h>

namespace fennotra::listfile {
namespace {

// Read once: the code page is the one active when the first file was loaded,
// for the life of the process.
UINT ansiCodePage() {
    static const UINT codePage = ::GetACP();
    return codePage;
}

void appendPiece(UINT codePage, std::string_view piece, std::u16string& out) {
    const int inLength = static_cast<int>(piece.size());
    const int needed = ::MultiByteToWideChar(codePage, 0, piece.data(), inLength, nullptr, 0);
    if (needed <= 0)
        return;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(needed));
    const int written =
        ::MultiByteToWideChar(codePage, 0, piece.data(), inLength,
                              reinterpret_cast<wchar_t*>(out.data() + start), needed);
    out.resize(start + static_cast<std::size_t>(std::max(written, 0)));
}

} // namespace

void appendAnsi(std::string_view bytes, std::u16string& out) {
    const UINT codePage = ansiCodePage();
    // The system call takes an int length; a longer text goes in pieces.
    constexpr std::size_t kMaxPiece = INT_MAX / 2;
    while (!bytes.empty()) {
        const std::size_t length = std::min(bytes.size(), kMaxPiece);
        appendPiece(codePage, bytes.substr(0, length), out);
        bytes.remove_prefix(length);
    }
}

} // namespace fennotra::listfile
