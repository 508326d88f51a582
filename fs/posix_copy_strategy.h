// How the POSIX copy writes its data and takes the destination name.
//
// The data is written once, into one temporary in the target folder: an
// anonymous file where the system has them, else a hidden file, recorded in
// the journal of temporary_journal.h before it is made, named
// ".<name>.fennotra-<random>". The complete temporary is then published under
// the destination name by the first of these methods that the file system
// supports; each one refuses to replace an existing name.
//
// copyNoOverwrite() and stageCopy() in fs.h use the default options. Tests name one method
// or one way of moving the data, so that each is shown to keep the promises:
// an existing file is never replaced, and a failed copy leaves nothing behind.
#pragma once

#include "fs/digest.h"
#include "fs/fs.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace fennotra::fs::posix {

enum class Publish {
    Automatic,       // each method below in this order, until one the file system supports
    AnonymousFile,   // O_TMPFILE in the target folder, linked in by descriptor (Linux, needs /proc)
    HiddenLink,      // hidden temporary link()ed under the name, then unlinked
    HiddenRename,    // hidden temporary renamed with RENAME_NOREPLACE (Linux)
    ExclusiveCreate, // the name taken with O_EXCL, the hidden temporary renamed over it
};

enum class DataPath {
    Automatic, // copy_file_range, plain reads and writes where the file system refuses it
    ReadWrite, // plain reads and writes only
};

struct CopyOptions {
    // One named method that the file system lacks fails instead of falling back.
    Publish publish = Publish::Automatic;
    DataPath data = DataPath::Automatic;
    std::size_t chunkBytes = std::size_t{1} << 30; // largest single request for data
    // Runs after each piece of data is written (tests change the source there).
    std::function<void()> afterChunk;
    // Where the finished data of a copy of at least writeBackFromBytes is
    // handed to be written out in the background (WriteBack in fs.h), a large
    // one's also piece by piece as it is written; smaller copies are only
    // counted, and written out together by the file system's flusher. None:
    // the run's final flush writes it all.
    WriteBack::Queue* writeBack = nullptr;
    std::size_t writeBackFromBytes = std::size_t{1} << 20;
    // Where a staged copy waits for a flush to cover its data before it takes
    // its name (WriteBack in fs.h). None: it takes its name at once.
    WriteBack::Flushes* flushes = nullptr;
    std::size_t writeBackPieceBytes = std::size_t{16} << 20;
    // Runs once the data is complete, right before the destination name is taken.
    std::function<void()> beforePublish;
    // Given the source's bytes as the copy reads them, holes as zeros; the
    // data then goes by plain reads and writes, as the kernel's copy shows
    // us none of it.
    DigestStream* sourceDigest = nullptr;
};

Result copyNoOverwrite(std::u16string_view source, std::u16string_view destination,
                       const CopyOptions& options);
Staged stageCopy(std::u16string_view source, std::u16string_view destination,
                 const CopyOptions& options);

} // namespace fennotra::fs::posix
