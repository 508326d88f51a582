#include "listfile/listfile.h"

#include "fs/fs.h"
#include "listfile/ansi.h"
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace fennotra::listfile {

namespace {

using Byte = unsigned char;

constexpr char kMappingMessage[] =
    "No mapping for the Unicode character exists in the target multi-byte code page";

enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Ansi };

struct Mark {
    Encoding encoding;
    std::size_t length;
};

// The mark alone decides; the content is never inspected. starts_with fails
// for a file shorter than the mark, so one or two bytes are never UTF-8, and
// FF FE 00 00 is simply UTF-16 little-endian.
Mark detectMark(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return {Encoding::Utf8, 3};
    if (bytes.starts_with("\xFF\xFE"))
        return {Encoding::Utf16LittleEndian, 2};
    if (bytes.starts_with("\xFE\xFF"))
        return {Encoding::Utf16BigEndian, 2};
    return {Encoding::Ansi, 0};
}

template <typename Unit> bool endsLine(Unit u) {
    return u == 0 || u == '\n' || u == '\r';
}

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// Any byte below 0x0E in the word: the cheap test for CR, LF and NUL.
bool mayHoldLineEnd(std::uint64_t word) {
    return ((word - kOnes * 0x0E) & ~word & kHighBits) != 0;
}

struct Line {
    const Byte* end; // at CR, LF, NUL or the end of the text
    bool ascii;
};

// CR, LF and NUL never occur inside a multi-byte sequence of UTF-8 or of an
// ANSI code page, so lines are found on the raw bytes, eight at a time.
Line scanLine(const Byte* p, const Byte* end) {
    std::uint64_t seen = 0;
    for (;;) {
        std::uint64_t word;
        while (end - p >= 8 && (std::memcpy(&word, p, 8), !mayHoldLineEnd(word))) {
            seen |= word;
            p += 8;
        }
        if (p == end || endsLine(*p))
            break;
        seen |= *p++;
    }
    return {p, (seen & kHighBits) == 0};
}

// Fills `entry`, sized to match, with the ASCII bytes [p, end).
void widen(const Byte* p, const Byte* end, std::u16string& entry) {
    char16_t* out = entry.data();
    for (; end - p >= 8; p += 8, out += 8) {
        // Copied out first: bytes may alias the output, which would stop the
        // compiler from making the fixed eight-step loop one vector step.
        Byte chunk[8];
        std::memcpy(chunk, p, 8);
        for (int k = 0; k < 8; ++k)
            out[k] = chunk[k];
    }
    while (p != end)
        *out++ = *p++;
}

// Splits [p, end) into lines, widening ASCII lines directly and handing the
// others to `decode(bytes, entry)`, which fills the freshly added entry.
// Returns where the text ended: at a NUL or at `end`.
template <typename Decode>
const Byte* splitBytes(const Byte* p, const Byte* end, Entries& entries, Decode decode) {
    while (p != end && *p != 0) {
        const Line line = scanLine(p, end);
        if (line.ascii) {
            widen(p, line.end, entries.emplace_back(static_cast<std::size_t>(line.end - p), 0));
        } else {
            const auto length = static_cast<std::size_t>(line.end - p);
            decode(std::string_view(reinterpret_cast<const char*>(p), length),
                   entries.emplace_back());
        }
        // CR LF, a lone CR and a lone LF each end one line; LF CR is two breaks.
        p = line.end;
        if (p != end && *p == '\r')
            ++p;
        if (p != end && *p == '\n')
            ++p;
    }
    return p;
}

const Byte* bytesOf(std::string_view text) {
    return reinterpret_cast<const Byte*>(text.data());
}

Entries decodeUtf8(std::string_view text) {
    Entries entries;
    const Byte* end = bytesOf(text) + text.size();
    const Byte* stop =
        splitBytes(bytesOf(text), end, entries, [](std::string_view line, std::u16string& entry) {
            if (!text::appendUtf8(line, entry, text::Utf8Mode::Strict))
                throw LoadError(kMappingMessage);
        });
    // The whole file is decoded before a NUL cuts the text short, so a broken
    // sequence after the NUL still fails the load.
    const auto rest = static_cast<std::size_t>(stop - bytesOf(text));
    if (!text::isValidUtf8(text.substr(rest)))
        throw LoadError(kMappingMessage);
    return entries;
}

Entries decodeAnsi(std::string_view text) {
    Entries entries;
    splitBytes(bytesOf(text), bytesOf(text) + text.size(), entries, appendAnsi);
    return entries;
}

template <bool BigEndian> char16_t unitAt(const Byte* p) {
    return BigEndian ? static_cast<char16_t>(p[0] << 8 | p[1])
                     : static_cast<char16_t>(p[1] << 8 | p[0]);
}

// UTF-16 is taken as it stands: no validation, so unpaired surrogates stay.
template <bool BigEndian> Entries decodeUtf16(std::string_view text) {
    if (text.size() == 1)
        throw LoadError(kMappingMessage);
    Entries entries;
    const Byte* p = bytesOf(text);
    const Byte* end = p + (text.size() & ~std::size_t{1}); // a lone last byte is dropped
    while (p != end && unitAt<BigEndian>(p) != 0) {
        const Byte* lineEnd = p;
        while (lineEnd != end && !endsLine(unitAt<BigEndian>(lineEnd)))
            lineEnd += 2;
        std::u16string& entry = entries.emplace_back(static_cast<std::size_t>(lineEnd - p) / 2, 0);
        char16_t* out = entry.data();
        for (; p != lineEnd; p += 2)
            *out++ = unitAt<BigEndian>(p);
        if (p != end && unitAt<BigEndian>(p) == u'\r')
            p += 2;
        if (p != end && unitAt<BigEndian>(p) == u'\n')
            p += 2;
    }
    return entries;
}

std::string openFailureMessage(std::u16string_view path, fs::ErrorCode code) {
    return "Cannot open file \"" + text::toUtf8(fs::fullPath(path)) + "\". " +
           text::toUtf8(fs::systemErrorText(code));
}

} // namespace

Entries decodeList(std::string_view bytes) {
    const Mark mark = detectMark(bytes);
    const std::string_view text = bytes.substr(mark.length);
    switch (mark.encoding) {
    case Encoding::Utf8:
        return decodeUtf8(text);
    case Encoding::Utf16LittleEndian:
        return decodeUtf16<false>(text);
    case Encoding::Utf16BigEndian:
        return decodeUtf16<true>(text);
    case Encoding::Ansi:
        break;
    }
    return decodeAnsi(text);
}

Entries loadListFile(std::u16string_view path) {
    std::string bytes;
    if (const fs::Result read = fs::readWholeFile(path, bytes); !read)
        throw LoadError(openFailureMessage(path, read.error));
    return decodeList(bytes);
}

std::u16string countCaption(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::u16string caption(digits.begin(), digits.end());
    caption += u" bilder i vald fil:";
    return caption;
}

} // namespace fennotra::listfile
