// Win32 backend of replaceFile: a temporary beside the target, moved over it.
#include "fs/fs.h"
#include "fs/win32_internal.h"

#include <algorithm>
#include <string>

namespace fennotra::fs {

namespace {

// The temporary file: created new (never an existing name), removed when the
// save fails at any step after that.
class Temporary {
public:
    DWORD create(std::u16string_view target) {
        std::u16string stem = folderPart(target);
        stem.append(kSaveMark.begin(), kSaveMark.end());
        return makeUnderDrawnName(
            kNameTaken,
            [&] {
                const std::string suffix = randomCharacters(8);
                return stem + std::u16string(suffix.begin(), suffix.end());
            },
            [&](std::u16string name) {
                return file_.create(std::move(name), GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
            });
    }

    DWORD writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
            DWORD written = 0;
            if (!::WriteFile(file_.handle(), bytes.data(), chunk, &written, nullptr))
                return ::GetLastError();
            bytes.remove_prefix(written);
        }
        return 0;
    }

    // The data on the medium and the handle closed.
    DWORD finish() { return file_.flushAndClose(); }

    DWORD moveOver(const std::u16string& target) {
        if (!::MoveFileExW(wide(file_.path()), wide(target),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ::GetLastError();
        file_.keep();
        return 0;
    }

private:
    NewFile file_;
};

} // namespace

Result replaceFile(std::u16string_view path, std::string_view bytes) {
    // A NUL would cut the name short and name another file.
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos)
        return Result::failure(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    const std::u16string target(path);
    // The move would replace a read-only file (Wine lets it); such a file is
    // one the user asked not to be written.
    const DWORD attributes = ::GetFileAttributesW(wide(target));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return Result::failure(ERROR_ACCESS_DENIED);
    Temporary temporary;
    if (const DWORD e = temporary.create(target))
        return Result::failure(e);
    if (const DWORD e = temporary.writeAll(bytes))
        return Result::failure(e);
    if (const DWORD e = temporary.finish())
        return Result::failure(e);
    if (const DWORD e = temporary.moveOver(target))
        return Result::failure(e);
    return Result::success();
}

} // namespace fennotra::fs
