#include "ui/shared/failure_text.h"

#include "text/utf16.h"
#include "text/utf8.h"

#include <algorithm>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <clocale>
#include <cwctype>
#include <locale.h>
#endif

namespace fennotra::ui {

namespace {

// Enough for any real file name; a longer one is cut rather than read whole.
constexpr std::size_t kMaxTitleSource = 256;

std::u16string_view fileNameOf(std::u16string_view path, PathSeparators separators) {
    const std::u16string_view cuts = separators == PathSeparators::SlashOrBackslash ? u"/\\" : u"/";
    const std::size_t cut = path.find_last_of(cuts);
    return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

// Cutting inside a surrogate pair would leave half a character behind.
std::u16string_view leftWholeCharacters(std::u16string_view text, std::size_t count) {
    if (text.size() <= count)
        return text;
    if (count > 0 && text::isHighSurrogate(text[count - 1]))
        --count;
    return text.substr(0, count);
}

// Lower case by the system's Unicode tables: on POSIX those of the C.UTF-8
// locale, whatever locale the process runs in. A character outside the Basic
// Multilingual Plane (a surrogate pair) is kept as it is.
void toLower(std::u16string& text, std::size_t from) {
#ifdef _WIN32
    std::u16string_view rest = std::u16string_view(text).substr(from);
    CharLowerBuffW(reinterpret_cast<wchar_t*>(text.data() + from), static_cast<DWORD>(rest.size()));
#else
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    for (std::size_t i = from; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (text::isSurrogate(unit))
            continue;
        const std::wint_t lowered = unicode ? towlower_l(unit, unicode) : std::towlower(unit);
        if (lowered <= 0xFFFF)
            text[i] = static_cast<char16_t>(lowered);
    }
#endif
}

std::u16string innermostMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return u"Out of memory";
    } catch (const std::exception& outer) {
        std::u16string inner;
        try {
            std::rethrow_if_nested(outer);
        } catch (...) {
            inner = innermostMessage(std::current_exception());
        }
        return inner.empty() ? text::fromUtf8(outer.what()) : inner;
    } catch (...) {
        // Nothing of ours throws anything but std::exception; say at least
        // that something went wrong.
        return u"An unexpected error occurred";
    }
}

} // namespace

std::u16string titleFromExecutablePath(std::u16string_view path, PathSeparators separators) {
    std::u16string_view name = leftWholeCharacters(fileNameOf(path, separators), kMaxTitleSource);
    name = name.substr(0, name.find(u'.'));
    const std::size_t first = (!name.empty() && text::isHighSurrogate(name[0])) ? 2 : 1;
    std::u16string title(name);
    if (title.size() > first)
        toLower(title, first);
    return title;
}

std::u16string withClosingFullStop(std::u16string message) {
    if (!message.empty() && message.back() > u'.')
        message.push_back(u'.');
    return message;
}

std::u16string failureMessage(std::exception_ptr failure) {
    if (!failure)
        return {};
    return innermostMessage(failure);
}

} // namespace fennotra::ui
