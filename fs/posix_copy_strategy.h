// How the POSIX copy writes its data and takes the destination name.
//
// copyNoOverwrite() uses the automatic choices: the safest method the target
// file system supports. The tests force each fallback through the overload
// below, so every method is shown to keep the two promises: an existing file
// is never replaced, and a failed copy leaves nothing in the target folder.
#pragma once

#include "fs/fs.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace fennotra::fs::posix {

enum class Publish {
    Automatic,       // the first of the methods below that the file system supports
    AnonymousFile,   // O_TMPFILE in the target folder, linked in when complete (Linux)
    HiddenLink,      // hidden temporary in the target folder, link()ed in, then unlinked
    HiddenRename,    // hidden temporary renamed with RENAME_NOREPLACE (Linux)
    ExclusiveCreate, // hidden temporary; the name taken with O_EXCL, then renamed over
};

enum class DataPath {
    Automatic, // copy_file_range, plain reads and writes where the file system refuses it
    ReadWrite, // plain reads and writes only
};

struct CopyOptions {
    // A forced method that the file system lacks fails instead of falling back.
    Publish publish = Publish::Automatic;
    DataPath data = DataPath::Automatic;
    std::size_t chunkBytes = std::size_t{1} << 30; // largest copy_file_range request
    // Runs once the data is complete, right before the destination name is taken.
    std::function<void()> beforePublish;
};

Result copyNoOverwrite(std::u16string_view source, std::u16string_view destination,
                       const CopyOptions& options);

// The start of every hidden temporary's name after the dot and (a prefix of)
// the destination's name: ".<name>.fennotra-<random>".
inline constexpr std::string_view kTemporaryMark = ".fennotra-";

} // namespace fennotra::fs::posix
