// What kind of result line a run left in place of an entry, told by the
// prefix the runs write (entry_steps.cpp builds the lines).
#pragma once

#include <string_view>

namespace fennotra::runs {

inline constexpr std::u16string_view kOkPrefix = u"OK - ";
inline constexpr std::u16string_view kErrorPrefix = u"ERROR - ";

inline bool isOkLine(std::u16string_view line) {
    return line.starts_with(kOkPrefix);
}

inline bool isErrorLine(std::u16string_view line) {
    return line.starts_with(kErrorPrefix);
}

} // namespace fennotra::runs
