/*
 * Lowers text in place from a given index, with one branch per platform; an index at or past the
 * end changes nothing.
 */
#include "text/lower_case.h"

#include "text/utf16.h"

#include <string_view>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <clocale>
#include <cwctype>
#include <locale.h>
#endif

namespace fennotra::text {

void toLowerCase(std::u16string& text, std::size_t from) {
    if (from >= text.size())
        return;
#ifdef _WIN32
    std::u16string_view rest = std::u16string_view(text).substr(from);
    CharLowerBuffW(reinterpret_cast<wchar_t*>(text.data() + from), static_cast<DWORD>(rest.size()));
#else
    // Created once, on first use, and kept for the life of the process. When it cannot be created
    // it is null, and the loop uses towlower under the current locale.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    for (std::size_t i = from; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isSurrogate(unit))
            continue;
        const std::wint_t lowered = unicode ? towlower_l(unit, unicode) : std::towlower(unit);
        if (lowered <= 0xFFFF)
            text[i] = static_cast<char16_t>(lowered);
    }
#endif
}

} // namespace fennotra::text
