// UTF-8 <-> UTF-16 conversion shared by the core modules.
#pragma once

#include <string>
#include <string_view>

namespace fennotra::text {

enum class Utf8Mode {
    Strict,  // any invalid sequence is an error
    Lenient, // every invalid sequence becomes U+FFFD
};

// Decodes `bytes` and appends the UTF-16 result to `out`.
// Strict: returns false at the first invalid sequence (bad lead or continuation
// byte, overlong form, surrogate, code point above U+10FFFF, sequence cut off
// at the end); `out` is then left as it was.
// Lenient: always returns true. Each maximal broken part of a sequence (the
// longest start of a valid sequence, or else one byte) becomes one U+FFFD.
// Allocates at most once per call.
bool appendUtf8(std::string_view bytes, std::u16string& out, Utf8Mode mode);

// True when `bytes` is well-formed UTF-8 throughout (the Strict rule above).
bool isValidUtf8(std::string_view bytes);

// Encodes UTF-16 as UTF-8. An unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// As toUtf8, but U+DC80..U+DCFF become the single bytes 0x80..0xFF they hold
// for: a name read from a list without a mark keeps each byte that is not
// UTF-8 that way, and this gives the name's own bytes back.
std::string toUtf8KeepingBytes(std::u16string_view text);

// Convenience for short texts (messages, paths): lenient decode.
std::u16string fromUtf8(std::string_view bytes);

} // namespace fennotra::text
