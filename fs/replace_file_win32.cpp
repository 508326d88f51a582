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
    // The handle closes first, then the name goes.
    ~Temporary() {
        file_.close();
        if (!name_.empty())
            ::DeleteFileW(wide(name_));
    }

    DWORD create(std::u16string_view target) {
        std::u16string stem = folderPart(target);
        stem.append(kSaveMark.begin(), kSaveMark.end());
        return makeUnderDrawnName(
            kNameTaken,
            [&] {
                const std::string suffix = randomCharacters(8);
                return stem + std::u16string(suffix.begin(), suffix.end());
            },
            [&](std::u16string name) -> DWORD {
                if (const DWORD e =
                        createNewFile(name, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, file_))
                    return e;
                name_ = std::move(name);
                return 0;
            });
    }

    DWORD writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
            DWORD written = 0;
            if (!::WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr))
                return ::GetLastError();
            bytes.remove_prefix(written);
        }
        return 0;
    }

    // The data on the medium and the handle closed.
    DWORD finish() {
        if (!::FlushFileBuffers(file_.get()))
            return ::GetLastError();
        return file_.close() ? 0 : ::GetLastError();
    }

    DWORD moveOver(const std::u16string& target) {
        if (!::MoveFileExW(wide(name_), wide(target),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ::GetLastError();
        name_.clear();
        return 0;
    }

private:
    Handle file_;
    std::u16string name_;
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
