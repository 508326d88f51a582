// File operations used by the batch runs and the list file loader.
//
// Every operation takes paths exactly as they stand in the entry list: nothing
// is trimmed, normalised or made absolute; relative paths resolve against the
// process's current folder. Failures come back as values carrying the OS's own
// error number (errno on POSIX, GetLastError() on Windows), never as exceptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fennotra::fs {

using ErrorCode = std::uint32_t;

struct Result {
    bool ok = true;
    ErrorCode error = 0; // the OS's error number when !ok

    static Result success() { return {}; }
    static Result failure(ErrorCode code) { return {false, code}; }
    explicit operator bool() const { return ok; }
};

// True only for an existing regular file, links followed.
// POSIX: stat(); folders, FIFOs, sockets and device nodes count as absent
//   (copying a FIFO or device would hang or never end).
// Windows: GetFileAttributesW with the FindFirstFileW and CreateFileW fallbacks.
bool fileExists(std::u16string_view path);

// Everything after the last separator, or the whole path when it has none.
// POSIX: the separator is '/' only; a backslash is an ordinary character.
// Windows: '\\', ':' and '/' all separate.
std::u16string fileNamePart(std::u16string_view path);

// The folder with one separator guaranteed at its end (never doubled).
// POSIX: '/'. Windows: '\\'; a trailing '/' does not count and gets a '\\' added.
std::u16string withTrailingSeparator(std::u16string_view folder);

// Copies `source` to `destination`, never replacing anything.
// An existing destination fails with the "file exists" code (EEXIST / 80)
// before any data is copied, also when it appears during the copy.
// POSIX: data goes to an anonymous or hidden temporary file in the target folder
//   and is published under `destination` only when complete, by an operation
//   that refuses to replace; on failure nothing is left behind. The copy keeps
//   the source's modification time and permission bits.
// Windows: CopyFileW with fail-if-exists.
Result copyNoOverwrite(std::u16string_view source, std::u16string_view destination);

// Removes the file (a link is removed, never its target). Nothing is retried,
// nothing goes to a trash folder.
// POSIX: a write-protected file (no write bit for anyone) is refused with EACCES.
// Windows: DeleteFileW, with RemoveDirectoryW for links to folders.
Result deleteFile(std::u16string_view path);

// Makes completed copies in `folder` durable: the copy run calls it once at the
// end so that "done" means the data is on the medium.
// POSIX: syncfs() on the folder's file system. Windows: nothing to do.
Result flushFolder(std::u16string_view folder);

// Reads a whole file for the list loader: opened for reading only, closed on
// every way out. Windows: read sharing only, as the loader requires.
Result readWholeFile(std::u16string_view path, std::string& bytes);

// The absolute path with "." and ".." resolved (not links), for messages.
// POSIX: lexical, against the current folder. Windows: GetFullPathNameW.
std::u16string fullPath(std::u16string_view path);

// The OS's own wording for an error code, with trailing full stops and
// characters below U+0021 removed. Empty when the OS has no text for it.
// POSIX: strerror_r. Windows: FormatMessageW (flags 0x3300).
std::u16string systemErrorText(ErrorCode code);

// Trailing trim used by systemErrorText; shared so both backends agree.
std::u16string trimErrorText(std::u16string_view text);

// Platform error codes the runs and tests refer to.
ErrorCode fileExistsError();  // EEXIST / ERROR_FILE_EXISTS (80)
ErrorCode accessDeniedError(); // EACCES / ERROR_ACCESS_DENIED (5)

} // namespace fennotra::fs

// ---- Which file a path names --------------------------------------------

namespace fennotra::fs {

// A file as the file system knows it: two names with equal identities are the
// same file, whatever their spelling (hard links included).
struct FileIdentity {
    std::uint64_t volume = 0; // POSIX: st_dev. Windows: the volume serial number
    std::uint64_t file = 0;   // POSIX: st_ino. Windows: the file index
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct PathIdentity {
    std::optional<FileIdentity> name;   // the path's last part itself; a link is not followed
    std::optional<FileIdentity> target; // where the path leads, links followed
};

// Nothing where the file system cannot tell (no such file, a dangling link's
// target, no permission to look). Reads metadata only and never blocks a
// concurrent delete of the same file.
// POSIX: lstat() and stat().
// Windows: GetFileInformationByHandle on handles opened for attributes only,
//   with and without FILE_FLAG_OPEN_REPARSE_POINT, all sharing allowed.
PathIdentity identify(std::u16string_view path);

} // namespace fennotra::fs
