// Platform-neutral parts of the file operations.
#include "fs/fs.h"

namespace fennotra::fs {

std::u16string trimErrorText(std::u16string_view text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] < 33 || text[end - 1] == u'.'))
        --end;
    return std::u16string(text.substr(0, end));
}

ErrorCode notRegularFileError() {
    return 0x20000001;
}

} // namespace fennotra::fs
