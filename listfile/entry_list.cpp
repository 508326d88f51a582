// The entry list held as the list file's own bytes: the mark and the lines are
// found once at load, each line decoded only when it is asked for.
#include "listfile/ansi.h"
#include "listfile/listfile.h"
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace fennotra::listfile {

namespace {

using Byte = unsigned char;

constexpr char kMappingMessage[] =
    "No mapping for the Unicode character exists in the target multi-byte code page";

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

// Code units of the text: single bytes (UTF-8 and the 8-bit code pages, where
// CR, LF and NUL never occur inside a multi-byte sequence) or UTF-16 pairs.
struct ByteUnits {
    static constexpr std::size_t kWidth = 1;
    static char16_t at(const Byte* p) { return *p; }
};
template <bool BigEndian> struct Utf16Units {
    static constexpr std::size_t kWidth = 2;
    static char16_t at(const Byte* p) {
        return BigEndian ? static_cast<char16_t>(p[0] << 8 | p[1])
                         : static_cast<char16_t>(p[1] << 8 | p[0]);
    }
};

bool endsLine(char16_t unit) {
    return unit == 0 || unit == u'\n' || unit == u'\r';
}

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// Any byte below 0x0E in the word: the cheap test for CR, LF and NUL.
bool mayHoldLineEnd(std::uint64_t word) {
    return ((word - kOnes * 0x0E) & ~word & kHighBits) != 0;
}

// The first CR, LF or NUL at or after `p`, or `end`; eight bytes at a time.
template <typename Units> const Byte* findLineEnd(const Byte* p, const Byte* end) {
    if constexpr (Units::kWidth == 1) {
        std::uint64_t word;
        while (end - p >= 8 && (std::memcpy(&word, p, 8), !mayHoldLineEnd(word)))
            p += 8;
    }
    while (p != end && !endsLine(Units::at(p)))
        p += Units::kWidth;
    return p;
}

// Records where each line of [text, end) starts, and after the last one where
// the text ended: after the last break, at a NUL or at `end`. CR LF, a lone CR
// and a lone LF each end one line; LF CR is two breaks.
template <typename Units> void findLines(const Byte* text, const Byte* end, LineStarts& starts) {
    constexpr std::size_t w = Units::kWidth;
    const Byte* p = text;
    while (p != end && Units::at(p) != 0) {
        starts.push_back(static_cast<std::uint64_t>(p - text));
        p = findLineEnd<Units>(p, end);
        if (p != end && Units::at(p) == u'\r')
            p += w;
        if (p != end && Units::at(p) == u'\n')
            p += w;
    }
    starts.push_back(static_cast<std::uint64_t>(p - text));
}

// Where the line [begin, next) ends without its break: the next line's start
// less a lone CR, a lone LF or CR LF. The last line may have no break at all.
template <typename Units>
std::size_t lineEnd(const Byte* text, std::size_t begin, std::size_t next) {
    constexpr std::size_t w = Units::kWidth;
    const auto unitBefore = [&](std::size_t at) { return Units::at(text + at - w); };
    if (next == begin || !(unitBefore(next) == u'\n' || unitBefore(next) == u'\r'))
        return next;
    if (unitBefore(next) == u'\r')
        return next - w;
    next -= w;
    // A CR before the LF is part of the same break: no line holds a CR.
    return next > begin && unitBefore(next) == u'\r' ? next - w : next;
}

template <typename Units> std::u16string widenUnits(const Byte* p, const Byte* end) {
    std::u16string line(static_cast<std::size_t>(end - p) / Units::kWidth, u'\0');
    for (char16_t& unit : line) {
        unit = Units::at(p);
        p += Units::kWidth;
    }
    return line;
}

// Checks the text after the mark and records where its lines start.
void checkAndSplit(Encoding encoding, std::string_view text, LineStarts& starts) {
    const auto* begin = reinterpret_cast<const Byte*>(text.data());
    switch (encoding) {
    case Encoding::Utf8:
        // The whole file, also past a NUL that ends the list early.
        if (!text::isValidUtf8(text))
            throw LoadError(kMappingMessage);
        return findLines<ByteUnits>(begin, begin + text.size(), starts);
    case Encoding::Ansi:
        return findLines<ByteUnits>(begin, begin + text.size(), starts);
    case Encoding::Utf16LittleEndian:
    case Encoding::Utf16BigEndian:
        break;
    }
    if (text.size() == 1)
        throw LoadError(kMappingMessage);
    const Byte* end = begin + (text.size() & ~std::size_t{1}); // a lone last byte is dropped
    if (encoding == Encoding::Utf16BigEndian)
        findLines<Utf16Units<true>>(begin, end, starts);
    else
        findLines<Utf16Units<false>>(begin, end, starts);
}

} // namespace

EntryList::EntryList(std::vector<std::u16string> entries) : count_(entries.size()) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        replaced_.set(i, std::move(entries[i]), count_);
}

EntryList::EntryList(fs::Block<char> file) : file_(std::move(file)) {
    const std::string_view bytes(file_.data(), file_.size());
    const Mark mark = detectMark(bytes);
    encoding_ = mark.encoding;
    textBegin_ = mark.length;
    checkAndSplit(encoding_, bytes.substr(mark.length), starts_);
    count_ = starts_.size() - 1;
}

std::u16string EntryList::at(std::size_t index) const {
    if (index >= count_)
        throw std::out_of_range("entry index past the end of the list");
    if (const std::u16string* replaced = replaced_.find(index))
        return *replaced;
    return decodeLine(index);
}

void EntryList::replace(std::size_t index, std::u16string text) {
    if (index >= count_)
        throw std::out_of_range("entry index past the end of the list");
    replaced_.set(index, std::move(text), count_);
}

// UTF-8 was checked at load, so no line can fail here; UTF-16 is taken as it
// stands, unpaired surrogates and all.
std::u16string EntryList::decodeLine(std::size_t index) const {
    const auto* text = reinterpret_cast<const Byte*>(file_.data() + textBegin_);
    const std::size_t begin = starts_[index];
    std::u16string line;
    switch (encoding_) {
    case Encoding::Utf8:
    case Encoding::Ansi: {
        const std::size_t end = lineEnd<ByteUnits>(text, begin, starts_[index + 1]);
        const std::string_view bytes(reinterpret_cast<const char*>(text + begin), end - begin);
        if (encoding_ == Encoding::Utf8)
            text::appendUtf8(bytes, line, text::Utf8Mode::Lenient);
        else
            appendAnsi(bytes, line);
        break;
    }
    case Encoding::Utf16LittleEndian:
        line = widenUnits<Utf16Units<false>>(
            text + begin, text + lineEnd<Utf16Units<false>>(text, begin, starts_[index + 1]));
        break;
    case Encoding::Utf16BigEndian:
        line = widenUnits<Utf16Units<true>>(
            text + begin, text + lineEnd<Utf16Units<true>>(text, begin, starts_[index + 1]));
        break;
    }
    return line;
}

const std::u16string* EntryList::Replaced::find(std::size_t index) const {
    if (pages_.empty())
        return nullptr;
    const std::unique_ptr<Page>& page = pages_[index / kPageSize];
    if (!page)
        return nullptr;
    const std::optional<std::u16string>& slot = (*page)[index % kPageSize];
    return slot ? &*slot : nullptr;
}

void EntryList::Replaced::set(std::size_t index, std::u16string text, std::size_t count) {
    if (pages_.empty())
        pages_.resize((count + kPageSize - 1) / kPageSize);
    std::unique_ptr<Page>& page = pages_[index / kPageSize];
    if (!page)
        page = std::make_unique<Page>();
    (*page)[index % kPageSize] = std::move(text);
}

} // namespace fennotra::listfile
