// UTF-8 <-> UTF-16 conversion shared by the core modules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fennotra::text {

enum class Utf8Mode {
    Strict,    // any invalid sequence is an error
    Lenient,   // every invalid sequence becomes U+FFFD
    KeepBytes, // each byte of an invalid sequence becomes U+DC00 + byte
};

// Decodes `bytes` and appends the UTF-16 result to `out`.
// Strict: returns false at the first invalid sequence (bad lead or continuation
// byte, overlong form, surrogate, code point above U+10FFFF, sequence cut off
// at the end); `out` is then left as it was.
// Lenient: always returns true. Each maximal broken part of a sequence (the
// longest start of a valid sequence, or else one byte) becomes one U+FFFD.
// KeepBytes: always returns true. Each byte of a broken part becomes the lone
// surrogate U+DC80..U+DCFF, so that nothing is lost: toUtf8KeepingBytes gives
// the bytes back exactly. File names on POSIX are bytes, and a list names them.
// Allocates at most once per call.
bool appendUtf8(std::string_view bytes, std::u16string& out, Utf8Mode mode);

// True when `bytes` is well-formed UTF-8 throughout (the Strict rule above).
bool isValidUtf8(std::string_view bytes);

// Encodes UTF-16 as UTF-8. An unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// As toUtf8, but an unpaired U+DC80..U+DCFF becomes the single byte 0x80..0xFF
// it stands for (see Utf8Mode::KeepBytes): this gives a name's own bytes back.
std::string toUtf8KeepingBytes(std::u16string_view text);

// As toUtf8KeepingBytes, but nothing when an unpaired surrogate stands for no
// byte: turned into U+FFFD, a path would name some other file.
std::optional<std::string> toBytesExactly(std::u16string_view text);

// For showing a text: every unpaired surrogate, the bytes kept by KeepBytes
// among them, becomes U+FFFD, which a font can draw.
void replaceUnpairedSurrogates(std::u16string& text);

// Convenience for short texts (messages, paths): lenient decode.
std::u16string fromUtf8(std::string_view bytes);

} // namespace fennotra::text
