#include "listfile/report.h"

#include "text/utf8.h"

namespace fennotra::listfile {

std::string encodeReport(const std::vector<std::u16string>& lines) {
    std::string bytes = "\xEF\xBB\xBF";
    for (const std::u16string& line : lines) {
        bytes += text::toUtf8(line);
        bytes += "\r\n";
    }
    return bytes;
}

std::string saveFailureMessage(std::u16string_view path, fs::ErrorCode code) {
    return "Cannot save file \"" + text::toUtf8(fs::fullPath(path)) + "\". " +
           text::toUtf8(fs::systemErrorText(code));
}

} // namespace fennotra::listfile
