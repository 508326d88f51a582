// Fuzz target for the list decoder: any bytes give entries or the mapping
// message, and the entries agree with a plain, slow splitter written here
// independently of the loader's word-at-a-time scanning.
#include "listfile/for_tests.h"
#include "listfile/listfile.h"
#include "text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Entries = std::vector<std::u16string>;
using fennotra::listfile::LoadError;

constexpr char kMappingMessage[] =
    "No mapping for the Unicode character exists in the target multi-byte code page";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "listfile_fuzz: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what) {
    if (!holds)
        fail(what);
}

// The text ends at its first NUL; CR LF, a lone CR and a lone LF each end a
// line; a break at the very end adds no empty line.
template <typename Unit>
std::vector<std::basic_string<Unit>> referenceLines(std::basic_string_view<Unit> text) {
    std::vector<std::basic_string<Unit>> lines;
    std::basic_string<Unit> line;
    for (std::size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(text[i]);
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Well-formed UTF-8 by the code point it encodes: shortest form, no surrogate,
// nothing above U+10FFFF.
bool referenceValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t more = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            more = 1, cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, cp = lead & 0x07;
        } else {
            return false;
        }
        if (i + more >= s.size())
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (next & 0x3F);
        }
        constexpr char32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kShortest[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

bool isAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Raw UTF-16 units, each pair in the given order; a lone last byte is dropped.
std::u16string unitsOf(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(
            static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
    }
    return units;
}

void checkUtf16(std::string_view text, bool bigEndian, const Entries& entries) {
    const auto expected = referenceLines<char16_t>(unitsOf(text, bigEndian));
    check(entries == expected, "UTF-16 entries differ from the plain split");
}

// Each entry, encoded again, gives back its line's bytes exactly.
void checkUtf8(std::string_view text, const Entries& entries) {
    const auto lines = referenceLines<char>(text);
    check(entries.size() == lines.size(), "UTF-8 entry count differs from the plain split");
    for (std::size_t i = 0; i < lines.size(); ++i)
        check(fennotra::text::toUtf8(entries[i]) == lines[i], "UTF-8 entry differs from its line");
}

// Without a mark every byte sequence loads, nothing lost: each entry gives
// back its line's bytes, and a line that is UTF-8 decodes as such (no byte of
// it kept as U+DC80..U+DCFF, which toUtf8 would show as U+FFFD).
void checkAnsi(std::string_view text, const Entries& entries) {
    const auto lines = referenceLines<char>(text);
    check(entries.size() == lines.size(), "entry count differs from the plain split");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        check(fennotra::text::toUtf8KeepingBytes(entries[i]) == lines[i],
              "entry does not give back its line's bytes");
        if (isAscii(lines[i]))
            check(entries[i] == std::u16string(lines[i].begin(), lines[i].end()),
                  "ASCII entry differs from its line");
        else if (referenceValidUtf8(lines[i]))
            check(fennotra::text::toUtf8(entries[i]) == lines[i], "entry differs from its line");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Entries entries;
    bool mappingFailed = false;
    try {
        entries = fennotra::listfile::allEntries(fennotra::listfile::decodeList(bytes));
    } catch (const LoadError& e) {
        check(std::strcmp(e.what(), kMappingMessage) == 0, "a load error other than the mapping");
        mappingFailed = true;
    }

    for (const auto& entry : entries)
        check(entry.find_first_of(std::u16string_view(u"\r\n\0", 3)) == std::u16string::npos,
              "an entry holds CR, LF or NUL");

    if (bytes.starts_with("\xEF\xBB\xBF")) {
        const std::string_view text = bytes.substr(3);
        check(mappingFailed != referenceValidUtf8(text), "UTF-8 validity misjudged");
        if (!mappingFailed)
            checkUtf8(text, entries);
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        const std::string_view text = bytes.substr(2);
        check(mappingFailed == (text.size() == 1), "UTF-16 failed other than on one byte");
        if (!mappingFailed)
            checkUtf16(text, bytes[0] == '\xFE', entries);
    } else {
        check(!mappingFailed, "a list without a mark failed to load");
        checkAnsi(bytes, entries);
    }
    return 0;
}
