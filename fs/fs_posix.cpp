// POSIX backend of the file operations. Not built yet: placeholders only.
#include "fs/fs.h"

#include <cerrno>

namespace fennotra::fs {

bool fileExists(std::u16string_view) { return false; }
std::u16string fileNamePart(std::u16string_view path) { return std::u16string(path); }
std::u16string withTrailingSeparator(std::u16string_view folder) { return std::u16string(folder); }
Result copyNoOverwrite(std::u16string_view, std::u16string_view) { return Result::failure(ENOSYS); }
Result deleteFile(std::u16string_view) { return Result::failure(ENOSYS); }
Result flushFolder(std::u16string_view) { return Result::failure(ENOSYS); }
Result readWholeFile(std::u16string_view, std::string&) { return Result::failure(ENOSYS); }
std::u16string fullPath(std::u16string_view path) { return std::u16string(path); }
std::u16string systemErrorText(ErrorCode) { return {}; }
ErrorCode fileExistsError() { return EEXIST; }
ErrorCode accessDeniedError() { return EACCES; }

} // namespace fennotra::fs
