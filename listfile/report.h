// The list written back as a file: the report a run leaves in the window,
// kept so that it loads again to the same lines on every platform.
#pragma once

#include "fs/fs.h"

#include <string>
#include <string_view>
#include <vector>

namespace fennotra::listfile {

// Every line ended by CR LF (the last one too, so an empty last line
// survives), in one of two forms:
// - UTF-8 with a byte-order mark, where every line is text: it loads back
//   through the strict decoder on every platform. A stray unpaired surrogate
//   (from a UTF-16 list) becomes U+FFFD.
// - POSIX, where a line holds U+DC80..U+DCFF, the bytes of a name that was not
//   UTF-8: no mark, and those bytes as they are (the rest UTF-8), so that it
//   loads back as the list it was, naming the same files.
std::string encodeReport(const std::vector<std::u16string>& lines);

// The message for a report that could not be saved, in the style of the load
// failure: Cannot save file "<full path>". <system error text>
std::string saveFailureMessage(std::u16string_view path, fs::ErrorCode code);

} // namespace fennotra::listfile
