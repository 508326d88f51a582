#include "listfile/report.h"

#include "text/utf16.h"
#include "text/utf8.h"

#include <algorithm>

namespace fennotra::listfile {

namespace {

#ifdef _WIN32
// Lists there hold no kept bytes: one without a mark is in the ANSI code page.
bool holdsKeptBytes(std::u16string_view) {
    return false;
}
#else
// A U+DC80..U+DCFF not paired with the high surrogate before it: a byte kept
// from a name that was not UTF-8.
bool holdsKeptBytes(std::u16string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] >= 0xDC80 && line[i] <= 0xDCFF &&
            (i == 0 || !text::isHighSurrogate(line[i - 1])))
            return true;
    return false;
}
#endif

} // namespace

std::string encodeReport(const std::vector<std::u16string>& lines) {
    const bool asBytes = std::any_of(lines.begin(), lines.end(), holdsKeptBytes);
    std::string bytes = asBytes ? "" : "\xEF\xBB\xBF";
    for (const std::u16string& line : lines) {
        bytes += asBytes ? text::toUtf8KeepingBytes(line) : text::toUtf8(line);
        bytes += "\r\n";
    }
    return bytes;
}

std::string saveFailureMessage(std::u16string_view path, fs::ErrorCode code) {
    return "Cannot save file \"" + text::toUtf8(fs::fullPath(path)) + "\". " +
           text::toUtf8(fs::systemErrorText(code));
}

} // namespace fennotra::listfile
