#include "text/utf8.h"

#include "text/utf16.h"

#include <cstdint>
#include <cstring>

namespace fennotra::text {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';
// A byte b of 0x80 or more that is not UTF-8 is kept as U+DC00 + b.
constexpr char16_t kByteEscapes = 0xDC00;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

using Byte = unsigned char;

const Byte* bytesOf(std::string_view s) {
    return reinterpret_cast<const Byte*>(s.data());
}

// One sequence that starts with a byte of 0x80 or more. When it is broken,
// `length` covers the longest start of a valid sequence (at least one byte),
// so that lenient decoding gives one U+FFFD per broken part.
struct Sequence {
    char32_t codePoint = 0;
    std::size_t length = 1;
    bool valid = false;
};

// Well-formed sequences as in the Unicode standard's table: the second byte's
// range is narrowed for the leads that could otherwise make an overlong form
// (E0, F0), a surrogate (ED) or a code point above U+10FFFF (F4).
Sequence readSequence(const Byte* p, const Byte* end) {
    const Byte lead = *p;
    std::size_t length = 0;
    Byte low = 0x80, high = 0xBF;
    if (lead < 0xC2) {
        return {}; // a continuation byte, or the lead of an overlong two-byte form
    } else if (lead < 0xE0) {
        length = 2;
    } else if (lead < 0xF0) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead < 0xF5) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (p + k == end || p[k] < low || p[k] > high)
            return {0, k, false};
        cp = (cp << 6) | (p[k] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {cp, length, true};
}

bool nextEightAreAscii(const Byte* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & kHighBits) == 0;
}

// Copies the next eight bytes to `chunk` and tells whether they are all ASCII.
bool loadEight(const Byte* p, Byte (&chunk)[8]) {
    std::memcpy(chunk, p, 8);
    return nextEightAreAscii(chunk);
}

// The stand-in for a broken part of `length` bytes at `p`.
char16_t* replaceBroken(const Byte* p, std::size_t length, char16_t* out, Utf8Mode mode) {
    if (mode != Utf8Mode::KeepBytes) {
        *out++ = kReplacement;
        return out;
    }
    for (std::size_t k = 0; k < length; ++k)
        *out++ = static_cast<char16_t>(kByteEscapes + p[k]);
    return out;
}

// Writes the UTF-16 form of [p, end) to `out`, which must have room for
// end - p units (no sequence yields more units than it has bytes). Returns the
// end of what was written, or nullptr for an invalid sequence in Strict mode.
char16_t* decode(const Byte* p, const Byte* end, char16_t* out, Utf8Mode mode) {
    while (p != end) {
        // Paths are mostly ASCII: widen eight bytes at a time while that holds.
        Byte chunk[8];
        while (end - p >= 8 && loadEight(p, chunk)) {
            for (int k = 0; k < 8; ++k) // from the copy, so that it becomes one vector step
                out[k] = chunk[k];
            p += 8;
            out += 8;
        }
        while (p != end && *p < 0x80)
            *out++ = *p++;
        if (p == end)
            break;
        const Sequence seq = readSequence(p, end);
        if (!seq.valid) {
            if (mode == Utf8Mode::Strict)
                return nullptr;
            out = replaceBroken(p, seq.length, out, mode);
            p += seq.length;
            continue;
        }
        p += seq.length;
        if (seq.codePoint < 0x10000) {
            *out++ = static_cast<char16_t>(seq.codePoint);
        } else {
            *out++ = highSurrogateOf(seq.codePoint);
            *out++ = lowSurrogateOf(seq.codePoint);
        }
    }
    return out;
}

char* encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace

bool appendUtf8(std::string_view bytes, std::u16string& out, Utf8Mode mode) {
    const std::size_t old = out.size();
    out.resize(old + bytes.size());
    const Byte* p = bytesOf(bytes);
    char16_t* end = decode(p, p + bytes.size(), out.data() + old, mode);
    if (!end) {
        out.resize(old);
        return false;
    }
    out.resize(static_cast<std::size_t>(end - out.data()));
    return true;
}

bool isValidUtf8(std::string_view bytes) {
    const Byte* p = bytesOf(bytes);
    const Byte* end = p + bytes.size();
    while (p != end) {
        while (end - p >= 8 && nextEightAreAscii(p))
            p += 8;
        if (p == end)
            break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const Sequence seq = readSequence(p, end);
        if (!seq.valid)
            return false;
        p += seq.length;
    }
    return true;
}

namespace {

bool standsForByte(char32_t u) {
    return u >= kByteEscapes + 0x80 && u <= kByteEscapes + 0xFF;
}

// What an unpaired surrogate becomes when encoded.
enum class Unpaired {
    Replace,   // U+FFFD, always
    KeepBytes, // the byte it stands for, else U+FFFD
    Refuse,    // the byte it stands for, else the whole text fails
};

// True when text[i] and text[i + 1] make one surrogate pair.
bool startsPair(std::u16string_view text, std::size_t i) {
    return isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]);
}

std::optional<std::string> encodeUtf8(std::u16string_view text, Unpaired unpaired) {
    // Three bytes per unit is the most any unit needs (a pair takes four for two).
    std::string out(text.size() * 3, '\0');
    char* o = out.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp < 0x80) { // most paths are mostly ASCII
            *o++ = static_cast<char>(cp);
            continue;
        }
        if (startsPair(text, i)) {
            cp = fromSurrogates(cp, text[i + 1]);
            ++i;
        } else if (unpaired != Unpaired::Replace && standsForByte(cp)) {
            *o++ = static_cast<char>(cp - kByteEscapes);
            continue;
        } else if (isSurrogate(cp)) {
            if (unpaired == Unpaired::Refuse)
                return std::nullopt;
            cp = kReplacement;
        }
        o = encode(cp, o);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

} // namespace

std::string toUtf8(std::u16string_view text) {
    return *encodeUtf8(text, Unpaired::Replace);
}

std::string toUtf8KeepingBytes(std::u16string_view text) {
    return *encodeUtf8(text, Unpaired::KeepBytes);
}

std::optional<std::string> toBytesExactly(std::u16string_view text) {
    return encodeUtf8(text, Unpaired::Refuse);
}

void replaceUnpairedSurrogates(std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (startsPair(text, i))
            ++i;
        else if (isSurrogate(text[i]))
            text[i] = kReplacement;
    }
}

std::u16string fromUtf8(std::string_view bytes) {
    std::u16string out;
    appendUtf8(bytes, out, Utf8Mode::Lenient);
    return out;
}

} // namespace fennotra::text
