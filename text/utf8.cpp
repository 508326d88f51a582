#include "text/utf8.h"

#include <cstdint>

namespace fennotra::text {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// Length of the valid sequence starting at bytes[i], or 0 if it is invalid.
// Follows the well-formed table of Unicode 15, section 3.9 (table 3-7).
std::size_t validSequenceLength(std::string_view bytes, std::size_t i, char32_t& cp) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const std::size_t left = bytes.size() - i;
    const unsigned char b0 = at(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            lo = 0xA0; // overlong
        if (b0 == 0xED)
            hi = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90; // overlong
        if (b0 == 0xF4)
            hi = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    if (left < len)
        return 0;
    const unsigned char b1 = at(i + 1);
    if (b1 < lo || b1 > hi)
        return 0;
    cp = b0 & (0x7F >> len);
    cp = (cp << 6) | (b1 & 0x3F);
    for (std::size_t k = 2; k < len; ++k) {
        const unsigned char b = at(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
}

// Length of the maximal prefix of a valid sequence at bytes[i] (at least 1),
// so that lenient decoding replaces each broken sequence by one U+FFFD.
std::size_t invalidSequenceLength(std::string_view bytes, std::size_t i) {
    const std::size_t n = bytes.size();
    for (std::size_t len = 3; len >= 2; --len) {
        if (i + len > n)
            continue;
        // A prefix is maximal if it is a valid start of a longer sequence.
        std::string_view probe = bytes.substr(i, len);
        std::string padded(probe);
        padded.append(4, '\x80');
        char32_t cp;
        if (validSequenceLength(padded, 0, cp) > len)
            return len;
    }
    return 1;
}

void appendCodePoint(char32_t cp, std::u16string& out) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

} // namespace

bool appendUtf8(std::string_view bytes, std::u16string& out, Utf8Mode mode) {
    out.reserve(out.size() + bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // ASCII runs are the common case for paths.
        while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80)
            out.push_back(static_cast<char16_t>(bytes[i++]));
        if (i == n)
            break;
        char32_t cp = 0;
        const std::size_t len = validSequenceLength(bytes, i, cp);
        if (len > 0) {
            appendCodePoint(cp, out);
            i += len;
            continue;
        }
        if (mode == Utf8Mode::Strict)
            return false;
        out.push_back(kReplacement);
        i += invalidSequenceLength(bytes, i);
    }
    return true;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string fromUtf8(std::string_view bytes) {
    std::u16string out;
    appendUtf8(bytes, out, Utf8Mode::Lenient);
    return out;
}

} // namespace fennotra::text
