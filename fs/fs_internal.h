// What the sources of fs/ share on every platform: the native form of a path,
// the names of temporaries and the whole-file read (the path rules are in
// path_rules.h). The algorithms are written once (fs_common.cpp) over the
// small calls each backend defines. Not part of the interface.
#pragma once

#include "fs/fs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fennotra::fs {

// ---- defined by each backend ----------------------------------------------

// A path or a name in the form the system takes: bytes on POSIX, UTF-16 on Windows.
#ifdef _WIN32
using NativeString = std::u16string;
#else
using NativeString = std::string;
#endif

// The native form of a path, or nothing when no file can carry that name: a
// NUL would cut it short, and on POSIX an unpaired surrogate that stands for
// no byte would name some other file.
std::optional<NativeString> nativePath(std::u16string_view path);

// ---- names of temporaries -----------------------------------------------------

// `count` random characters of a-z and 0-9: a new draw on every call, and
// unrelated between threads and processes that start at the same moment. The
// names they make are still created exclusively: a clash is only a retry.
std::string randomCharacters(std::size_t count);

// The mark inside a copy's hidden temporary name: ".<name>.fennotra-<8 characters>".
inline constexpr std::string_view kTemporaryMark = ".fennotra-";

// A copy's hidden temporary for the destination `name`: "." + a prefix of
// the name + kTemporaryMark + 8 random characters. The prefix (32 units at
// most) keeps the whole within every name limit and is never cut inside a
// character: before a UTF-8 continuation byte, or a low surrogate.
std::string hiddenTemporaryName(std::string_view name);
std::u16string hiddenTemporaryName(std::u16string_view name);

// The start of a saved file's temporary beside it: "<folder>.fennotra-save-<8 characters>".
inline constexpr std::string_view kSaveMark = ".fennotra-save-";

// Makes a file under a name with a random part: make(name) with a name from
// draw(), and again with a new one while it answers `taken` (the name exists,
// or was taken from under it). 0 or the error; still `taken` after a hundred
// draws, as only something making names of our form takes so many.
template <typename Error, typename Draw, typename Make>
Error makeUnderDrawnName(Error taken, Draw draw, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt)
        if (const Error e = make(draw()); e != taken)
            return e;
    return taken;
}

// ---- reading to the end ------------------------------------------------------

// One read of at most `want` bytes into `into`: 0 and `got` (0 at the end),
// or the system's error code.
using ReadSome = std::function<ErrorCode(char* into, std::size_t want, std::size_t& got)>;

// Reads everything `readSome` gives until it gives nothing, into `bytes`.
// `sizeHint`, the size the file reports, is taken as a hint only: one byte
// past it shows the end at once, and a file that grows, shrinks or reports
// no size (under /proc) is read to its end all the same. `bytes` is replaced
// only on success; running out of memory throws std::bad_alloc.
ErrorCode readToEnd(std::optional<std::uint64_t> sizeHint, const ReadSome& readSome,
                    Block<char>& bytes);

// What readOpened() reads: a disk file only, or whatever opens (a pipe).
enum class ReadSource { DiskFile, Pipe };

// readWholeFile() and readPipe(), defined by each backend.
Result readOpened(std::u16string_view path, ReadSource source, Block<char>& bytes);

// ---- copies -------------------------------------------------------------------

// The end of every copyNoOverwrite(): `beforePublish` (where a test stops or
// races the copy), then the name; a failed stage gives its failure.
Result publishStaged(Staged staged, const std::function<void()>& beforePublish);

// ---- error texts ---------------------------------------------------------------

// Trailing full stops and characters below U+0021 removed, so that both
// backends give the system's texts alike.
std::u16string trimErrorText(std::u16string_view text);

} // namespace fennotra::fs
