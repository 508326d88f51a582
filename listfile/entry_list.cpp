// The entry list held as the list file's own bytes: the mark and the lines are
// found once at load, each line decoded only when it is asked for.
#include "listfile/ansi.h"
#include "listfile/listfile.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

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
            throw LoadError(LoadError::Reason::Undecodable, kMappingMessage);
        return findLines<ByteUnits>(begin, begin + text.size(), starts);
    case Encoding::Ansi:
        return findLines<ByteUnits>(begin, begin + text.size(), starts);
    case Encoding::Utf16LittleEndian:
    case Encoding::Utf16BigEndian:
        break;
    }
    if (text.size() == 1)
        throw LoadError(LoadError::Reason::Undecodable, kMappingMessage);
    const Byte* end = begin + (text.size() & ~std::size_t{1}); // a lone last byte is dropped
    if (encoding == Encoding::Utf16BigEndian)
        findLines<Utf16Units<true>>(begin, end, starts);
    else
        findLines<Utf16Units<false>>(begin, end, starts);
}

} // namespace

EntryList::EntryList(std::vector<std::u16string> entries) : count_(entries.size()) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        replaced_.set(i, entries[i], *this);
}

EntryList::EntryList(fs::Block<char> file) : file_(std::move(file)) {
    const std::string_view bytes(file_.data(), file_.size());
    const Mark mark = detectMark(bytes);
    encoding_ = mark.encoding;
    textBegin_ = mark.length;
    checkAndSplit(encoding_, bytes.substr(mark.length), starts_);
    count_ = starts_.size() - 1;
}

std::optional<ReadEnd> EntryList::readEnd() const {
    if (!hasFileLines())
        return std::nullopt;
    const std::uint64_t text = file_.size() - textBegin_;
    const bool wide =
        encoding_ == Encoding::Utf16LittleEndian || encoding_ == Encoding::Utf16BigEndian;
    const std::uint64_t units = wide ? text & ~std::uint64_t{1} : text;
    // The last start is where the splitting stopped: the end, or a NUL.
    if (const std::uint64_t stopped = starts_[count_]; stopped < units)
        return ReadEnd{ReadEnd::Reason::Nul, textBegin_ + stopped};
    if (units < text)
        return ReadEnd{ReadEnd::Reason::OddByte, textBegin_ + units};
    return std::nullopt;
}

std::u16string EntryList::at(std::size_t index) const {
    if (index >= count_)
        throw std::out_of_range("entry index past the end of the list");
    if (replaced_.holds(index))
        return replaced_.find(index, *this);
    return decodeLine(index);
}

void EntryList::replace(std::size_t index, std::u16string text) {
    if (index >= count_)
        throw std::out_of_range("entry index past the end of the list");
    replaced_.set(index, text, *this);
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

namespace {

// A replaced line's record in its page: a header (the units kept, whether
// they take two bytes, whether the file's line was left out and then where),
// then the units, low byte first where they take two.
constexpr std::uint64_t kWide = 1;
constexpr std::uint64_t kSpliced = 2;

void putNumber(std::string& out, std::uint64_t n) {
    for (; n >= 0x80; n >>= 7)
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
    out.push_back(static_cast<char>(n));
}

std::uint64_t takeNumber(const char*& p) {
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<Byte>(*p++);
        n |= std::uint64_t{byte & 0x7Fu} << shift;
        if (byte < 0x80)
            return n;
    }
}

struct Record {
    std::uint64_t units = 0;
    bool wide = false;
    bool spliced = false;
    std::size_t splicedAt = 0;
    const char* data = nullptr;
    const char* end() const { return data + units * (wide ? 2 : 1); }
};

Record readRecord(const char* p) {
    Record r;
    const std::uint64_t header = takeNumber(p);
    r.units = header >> 2;
    r.wide = (header & kWide) != 0;
    r.spliced = (header & kSpliced) != 0;
    if (r.spliced)
        r.splicedAt = static_cast<std::size_t>(takeNumber(p));
    r.data = p;
    return r;
}

void appendUnits(std::u16string& out, const Record& r, std::size_t from, std::size_t to) {
    const auto* p = reinterpret_cast<const Byte*>(r.data);
    for (std::size_t i = from; i < to; ++i)
        out.push_back(r.wide ? static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8) : p[i]);
}

void writeUnits(std::string& out, std::u16string_view units, bool wide) {
    for (const char16_t unit : units) {
        out.push_back(static_cast<char>(unit & 0xFF));
        if (wide)
            out.push_back(static_cast<char>(unit >> 8));
    }
}

// Left out below this many units, the file's line saves less than it costs.
constexpr std::size_t kShortestSplice = 4;

} // namespace

bool EntryList::Replaced::holds(std::size_t index) const {
    if (pages_.empty())
        return false;
    const std::unique_ptr<Page>& page = pages_[index / kPageSize];
    return page && page->offsets[index % kPageSize] != kEmpty;
}

std::u16string EntryList::Replaced::find(std::size_t index, const EntryList& list) const {
    const Page& page = *pages_[index / kPageSize];
    const Record r = readRecord(page.bytes.data() + page.offsets[index % kPageSize]);
    std::u16string line;
    if (!r.spliced) {
        line.reserve(r.units);
        appendUnits(line, r, 0, r.units);
        return line;
    }
    const std::u16string original = list.decodeLine(index);
    line.reserve(r.units + original.size());
    appendUnits(line, r, 0, r.splicedAt);
    line += original;
    appendUnits(line, r, r.splicedAt, r.units);
    return line;
}

void EntryList::Replaced::set(std::size_t index, std::u16string_view text, const EntryList& list) {
    if (pages_.empty())
        pages_.resize((list.count_ + kPageSize - 1) / kPageSize);
    std::unique_ptr<Page>& slot = pages_[index / kPageSize];
    if (!slot)
        slot = std::make_unique<Page>();
    Page& page = *slot;

    std::size_t at = std::u16string_view::npos;
    std::size_t originalSize = 0;
    if (list.hasFileLines()) {
        const std::u16string original = list.decodeLine(index);
        if (original.size() >= kShortestSplice) {
            at = text.find(original);
            originalSize = original.size();
        }
    }
    const std::u16string_view before = at == std::u16string_view::npos ? text : text.substr(0, at);
    const std::u16string_view after =
        at == std::u16string_view::npos ? std::u16string_view{} : text.substr(at + originalSize);
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t u) { return u > 0xFF; });

    std::uint32_t& offset = page.offsets[index % kPageSize];
    if (offset != kEmpty) {
        const char* old = page.bytes.data() + offset;
        page.unused += static_cast<std::size_t>(readRecord(old).end() - old);
    }
    if (2 * text.size() + 32 > kEmpty - page.bytes.size())
        throw std::bad_alloc(); // a page's lines beyond 4 GiB: offsets are 32 bits
    const std::size_t start = page.bytes.size();
    putNumber(page.bytes, (before.size() + after.size()) << 2 | (wide ? kWide : 0) |
                              (at == std::u16string_view::npos ? 0 : kSpliced));
    if (at != std::u16string_view::npos)
        putNumber(page.bytes, at);
    writeUnits(page.bytes, before, wide);
    writeUnits(page.bytes, after, wide);
    offset = static_cast<std::uint32_t>(start);
    if (page.unused > page.bytes.size() / 2)
        compact(page);
}

// Lines replaced again leave their former records behind; once those are half
// the page, the live ones are copied into a buffer of their own.
void EntryList::Replaced::compact(Page& page) {
    std::string bytes;
    bytes.reserve(page.bytes.size() - page.unused);
    for (std::uint32_t& offset : page.offsets) {
        if (offset == kEmpty)
            continue;
        const char* record = page.bytes.data() + offset;
        const char* end = readRecord(record).end();
        offset = static_cast<std::uint32_t>(bytes.size());
        bytes.append(record, end);
    }
    page.bytes = std::move(bytes);
    page.unused = 0;
}

} // namespace fennotra::listfile
