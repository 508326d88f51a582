#include "ui/shared/failure_text.h"

#include "text/lower_case.h"
#include "text/utf16.h"
#include "text/utf8.h"

#include <new>

namespace fennotra::ui {

namespace {

// Enough for any real file name; a longer one is cut rather than read whole.
constexpr std::size_t kMaxTitleSource = 256;

// Cutting inside a surrogate pair would leave half a character behind.
std::u16string_view leftWholeCharacters(std::u16string_view text, std::size_t count) {
    if (text.size() <= count)
        return text;
    if (count > 0 && text::isHighSurrogate(text[count - 1]))
        --count;
    return text.substr(0, count);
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

std::u16string titleFromExecutablePath(std::u16string_view path, fs::PathStyle style) {
    std::u16string_view name =
        leftWholeCharacters(fs::afterLastFolder(path, style), kMaxTitleSource);
    name = name.substr(0, name.find(u'.'));
    const std::size_t first = (!name.empty() && text::isHighSurrogate(name[0])) ? 2 : 1;
    std::u16string title(name);
    if (title.size() > first)
        text::toLowerCase(title, first);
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
