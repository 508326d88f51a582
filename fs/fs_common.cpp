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

ErrorCode sourceChangedError() {
    return 0x20000002;
}

std::u16string errorText(ErrorCode code) {
    if (code == notRegularFileError())
        return u"Not a regular file";
    if (code == sourceChangedError())
        return u"The file changed while it was copied";
    return systemErrorText(code);
}

Result copyNoOverwrite(std::u16string_view source, std::u16string_view destination,
                       const std::function<void()>& beforePublish) {
    Staged staged = stageCopy(source, destination);
    if (!staged.copy)
        return staged.result;
    if (beforePublish)
        beforePublish();
    return staged.copy->publish();
}

} // namespace fennotra::fs
