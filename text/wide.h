// Windows' wide strings are UTF-16, as ours are: the W functions take our
// strings as they are, without a conversion. Windows only.
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide strings are UTF-16");

namespace fennotra::text {

// NUL-terminated, for the W functions' string arguments.
inline const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline const wchar_t* wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

// A buffer for the system to write into.
inline wchar_t* wide(std::u16string& buffer) {
    return reinterpret_cast<wchar_t*>(buffer.data());
}

// Not terminated: only for calls that take the length beside it.
inline const wchar_t* wide(std::u16string_view text) {
    return reinterpret_cast<const wchar_t*>(text.data());
}

// What the system wrote as wide characters.
inline std::u16string fromWide(const wchar_t* text, std::size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}
inline std::u16string fromWide(const wchar_t* text) {
    return reinterpret_cast<const char16_t*>(text);
}

} // namespace fennotra::text
#endif
