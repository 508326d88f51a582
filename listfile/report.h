// The list written back as a file: the report a run leaves in the window,
// kept so that it loads again to the same lines on every platform.
#pragma once

#include "fs/fs.h"

#include <string>
#include <string_view>
#include <vector>

namespace fennotra::listfile {

// UTF-8 with a byte-order mark, every line ended by CR LF (the last one too,
// so an empty last line survives). An unpaired surrogate, including those
// that stand for bytes of a name that was not UTF-8, becomes U+FFFD: the
// file stays valid UTF-8 and loads back through the strict decoder.
std::string encodeReport(const std::vector<std::u16string>& lines);

// The message for a report that could not be saved, in the style of the load
// failure: Cannot save file "<full path>". <system error text>
std::string saveFailureMessage(std::u16string_view path, fs::ErrorCode code);

} // namespace fennotra::listfile
