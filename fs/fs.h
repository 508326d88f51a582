// File operations used by the batch runs and the list file loader.
//
// Every operation takes paths exactly as they stand in the entry list: nothing
// is trimmed, normalised or made absolute; relative paths resolve against the
// process's current folder. Failures come back as values carrying the OS's own
// error number (errno on POSIX, GetLastError() on Windows), never as exceptions.
#pragma once

#include "fs/block.h"
#include "fs/digest.h"
#include "fs/path_rules.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
// Windows: GetFileAttributesW with the FindFirstFileW and CreateFileW fallbacks;
//   only a disk file counts (GetFileType): a device name such as NUL, CON,
//   COM1 or nul.jpg, which outside the long-path (\\?\) form names the
//   device, and a pipe count as absent.
bool fileExists(std::u16string_view path);

// fileNamePart() and withTrailingSeparator(), the path rules: fs/path_rules.h.

// Copies `source` to `destination`, never replacing anything: an existing
// destination fails with the "file exists" code (EEXIST / 80) and is left as
// it is.
// POSIX: a destination that exists at the start fails before any data is
//   copied; one that appears while the copy runs is refused when the name is
//   taken. The data goes to an anonymous or hidden temporary file in the target
//   folder and is published under `destination` only when complete, by an
//   operation that refuses to replace; on failure nothing is left behind (a
//   copy killed half way may leave its hidden temporary, or where the file
//   system needs one an empty placeholder under `destination`; both are
//   recorded first, for removeAbandonedTemporaries). The copy takes as many
//   bytes as the source had when the copy began (a file that grows meanwhile
//   is not chased; one that ends sooner fails with sourceChangedError()) and
//   the modification time read then, keeps the holes where the target can
//   hold them, and gets the permission bits.
// Windows: the same way: an existing destination fails at once; the data (the
//   size the source had when the copy began, sourceChangedError() when it ends
//   sooner) goes to a hidden temporary ".<name>.fennotra-<8 characters>" beside
//   the destination, gets the source's last write time and attributes, is flushed
//   (FlushFileBuffers), and is published by a hard link (CreateHardLinkW,
//   which refuses any existing name, a link that leads nowhere included),
//   else by MoveFileExW without MOVEFILE_REPLACE_EXISTING where the file
//   system has no hard links; ERROR_ALREADY_EXISTS is reported as 80.
//   The temporary is removed on every failure; one that a kill leaves is
//   recorded for removeAbandonedTemporaries, and where no record can be
//   written the copy fails with noJournalError() before making it. When the
//   source is in the long-path form the destination is taken in that form too (its folder made
//   absolute), so that a file named nul.jpg is copied to a file of that name,
//   never to the device; a destination that names a device fails with
//   ERROR_INVALID_NAME, and a source that is no disk file with
//   notRegularFileError().
// The same as stageCopy() followed by the staged copy's publish().
Result copyNoOverwrite(std::u16string_view source, std::u16string_view destination);

// A file as the file system knows it: two names with equal identities are the
// same file, whatever their spelling (hard links included).
struct FileIdentity {
    std::uint64_t volume = 0; // POSIX: st_dev. Windows: the volume serial number
    std::uint64_t file = 0;   // POSIX: st_ino. Windows: the file index
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A copy whose data is complete in its temporary beside the destination, with
// the source's times, waiting for its name. It holds the temporary's open file
// (and on POSIX the target folder's). Destroying it without publishing gives
// the copy up, and the temporary goes, as for any failed copy.
class StagedCopy {
public:
    virtual ~StagedCopy() = default;
    // Takes the destination name as copyNoOverwrite() does, refusing an
    // existing one; then the temporary goes. Once only. A copy staged through
    // a WriteBack first waits for a flush to cover its data, and fails with
    // that flush's error instead of taking its name.
    virtual Result publish() = 0;
    // Whether publish() would not wait for a flush: one has covered the
    // data, or the copy needs none. The WriteBack tells when to ask again.
    virtual bool ready() { return true; }
};

struct Staged {
    Result result;                    // a failure, as copyNoOverwrite() gives it
    std::unique_ptr<StagedCopy> copy; // set exactly when result is a success
    // The source was no existing regular file as fileExists() tells it, read
    // in the copy's own look at it (POSIX) or by fileExists() itself before
    // the copy (Windows, where the copy is made all the same and the caller
    // gives it up), so that a run's "not found" needs no look of its own.
    bool sourceMissing = false;
    // Of the bytes copied (holes as zeros), where stageCopy() was asked for
    // it: the source is not read a second time to check the copy.
    std::optional<Digest> sourceDigest = std::nullopt;
    // The copy's file, as it is under its name once published: a later check
    // tells by it that the name still is the file this copy made.
    std::optional<FileIdentity> identity = std::nullopt;
    // Where the copy takes its name, as the copy names it: the destination;
    // on Windows in the long form where the source is in it (nul.jpg then is
    // a file, not the device).
    std::u16string madeAt = {};
};

// The medium's side of a copy run. A copy staged through it takes its name
// only once a flush has put its data on the medium (its own thread runs the
// flushes, each covering every copy complete by then, so the names follow in
// batches while later copies are made), and
// the run's final flush (finish()) makes the names durable; so after a power
// cut or a pulled card a picture's name never points at data that is not
// there. Meanwhile it starts the medium writing the copies while later ones
// are still being made, so that the flushes find little left.
// POSIX: what the flushes report on is opened when the run starts, since a
//   write-back error is told only to descriptors open before it (and, by
//   FUSE, only once): the target folder; where it may not be read, an
//   anonymous file in it or the first copy's own file; on FUSE also the
//   mount's block device where this user may open it. A failed flush fails
//   every copy it covered (a copy's own descriptor may show no error where
//   the file system's record of its data was lost). A flush on FUSE is the daemon's (fsync) and then
//   the device's, or where there is none every file system's (sync): a daemon
//   that writes through an image file may do nothing on fsync. The early
//   write-out is one thread at the lowest priority (it only takes a core
//   nobody else wants) asking the kernel to write each finished copy of
//   1 MiB or more (a large one piece by piece as it is written), and every
//   16 MiB of smaller ones the whole file system (syncfs), whose flusher
//   merges neighbouring files' data; none on FUSE.
// Windows: nothing: each copy is flushed before it takes its name.
class WriteBack {
public:
    WriteBack();  // nothing started
    ~WriteBack(); // stop()
    WriteBack(const WriteBack&) = delete;
    WriteBack& operator=(const WriteBack&) = delete;

    // Opens what the flushes report on and starts the early write-out for
    // copies into `targetFolder`; once. Asks the folder's file system: keep it
    // off the window's thread.
    void start(std::u16string_view targetFolder);
    // Drops what still waits and ends the early write-out's thread.
    // A failure is a write-back error that an early write-out heard of.
    Result stop();
    // stop(), then the final flush: a failure where the copies' names or
    // data may not all be on the medium, or the folder is gone.
    Result finish();
    // Before the copies are read back (readBack()): on FUSE what the card's
    // block device keeps in memory goes, once for them all, so that the
    // daemon reads from the card. Elsewhere nothing.
    void dropMediumCache() const;

    // `covered` is called after each flush, on the flushes' thread, so that
    // copies whose ready() turned true may take their names; an empty one
    // stops that, once a call under way has returned. Any time, any thread.
    void whenCovered(std::function<void()> covered);

    class Queue;   // the platform's
    class Flushes; // the platform's
    Queue* queue() const { return queue_.get(); }
    Flushes* flushes() const { return flushes_.get(); }

private:
    void tellCovered();

    std::mutex coveredMutex_; // held while `covered_` is called or changed
    std::function<void()> covered_;
    std::unique_ptr<Queue> queue_;
    std::unique_ptr<Flushes> flushes_;
};

// copyNoOverwrite() up to the point where the destination name is taken, so
// that a run can take the names in its own order while copying goes on; its
// data handed to `writeBack` where there is one. With `digestSource` the
// copy's Staged::sourceDigest is made as the data goes by.
// POSIX: the data then goes by plain reads and writes (the kernel's own copy
//   shows none of it).
Staged stageCopy(std::u16string_view source, std::u16string_view destination,
                 WriteBack* writeBack = nullptr, bool digestSource = false);

// A file read back from the medium, not from what the system keeps of it in
// memory, for comparison with its source's digest; holes read as zeros.
// POSIX: the file's pages, clean once a flush has covered them, are dropped
//   before it is read (and after, so the check leaves no trace in memory);
//   on FUSE the card's block device's go once for all the copies
//   (WriteBack::dropMediumCache()), since the daemon reads through them.
// Windows: read with FILE_FLAG_NO_BUFFERING.
struct ReadBack {
    Result result;
    Digest digest;
};
ReadBack readBack(std::u16string_view path);

// Removes the copy `path` names only while the name still is the file the
// copy made (`made`, its Staged::identity), the rule the journal goes by: a
// file someone put there since stays. True once removed.
// POSIX: lstat() and unlink(). Windows: the name opened as itself, its
//   identity read off the handle, and removed through that handle (a
//   read-only flag, the copy's own, cleared first).
bool removeCopy(std::u16string_view path, const FileIdentity& made);

// Removes the file (a link is removed, never its target). Nothing is retried,
// nothing goes to a trash folder.
// POSIX: a write-protected file (no write bit for anyone) is refused with EACCES.
// Windows: DeleteFileW; a symbolic link or junction (a reparse point) is
//   opened as itself and removed, RemoveDirectoryW for one to a folder. The
//   name must be the file it opens: a name that opens a file of another
//   name, even one told apart by case alone, or in another folder than the
//   one written (GetFinalPathNameByHandleW, the folder's too) is a link the
//   system shows as a plain file, as Wine shows a Unix link, and would delete
//   its target; so is a name the system trims ("a.jpg." or "a.jpg " opens
//   a.jpg). Those, and a name whose folder cannot be told, are refused with
//   ERROR_NOT_SUPPORTED (50). Folders are compared by their final paths, as
//   identities cannot tell them apart where the volume has no serial number
//   (under Wine two tmpfs mounts' roots both show serial 0 and file index
//   1). A delete the system calls done while the name still shows (Wine on a
//   mount or in a folder this user may not write) fails with
//   ERROR_ACCESS_DENIED.
Result deleteFile(std::u16string_view path);

// The delete run's test and delete in one: a failure that meansNotFound()
// where fileExists() is false, else what deleteFile() gives.
// POSIX: one lstat() answers both for a plain file (stat() for a link).
// Windows: fileExists(), then deleteFile().
Result deleteExistingFile(std::u16string_view path);

// Asks for what was written into `folder` to be written to the medium.
// POSIX: the folder's file system is written out (syncfs on Linux, else sync
//   and the folder's fsync), and a write-back error such as EIO or ENOSPC
//   fails. A folder that may be written but not read (a drop box) is reached
//   through an anonymous file made in it for the moment; where even that
//   cannot be made, the flush cannot be confirmed and fails with EACCES. A
//   missing folder or one that is not a folder fails (ENOENT, ENOTDIR).
// Windows: nothing left to do, succeeds: each copy was flushed
//   (FlushFileBuffers) before it took its name (flushing the volume would need
//   administrator rights).
Result flushFolder(std::u16string_view folder);

// Removes what copies into `folder` left when they were killed (a power cut,
// the program killed) before they could clean up; the copy run calls it once
// at the start, before its own copies begin. It goes by the journal of the
// files copies make (fs/temporary_journal.h), never by names: only a file that
// a copy of this program recorded as made by it, whose copy is gone (its
// record's lock is free), and that is still the file recorded. That is a
// hidden temporary, and an empty placeholder left under a final name where a
// file system could publish only through one (exFAT or FAT through FUSE), so
// that this run copies that file anew. A file this program did not make is
// never removed, whatever its name.
// Fails with the system's error code when the folder cannot be opened; the run
// need not report that. No journal, or an unreadable one, removes nothing.
Result removeAbandonedTemporaries(std::u16string_view folder);

// Reads a whole file for the list loader: opened for reading only, closed on
// every way out, read to its end whatever size it reports (files under /proc
// report none). Anything but a regular file is refused with
// notRegularFileError(): a FIFO or a device may never end. Running out of
// memory throws std::bad_alloc. `bytes` is replaced only on success.
// POSIX: a folder fails with EISDIR; opening a FIFO does not wait for a writer.
// Windows: read sharing only, as the loader requires; what GetFileType does not
//   call a disk file is refused.
Result readWholeFile(std::u16string_view path, Block<char>& bytes);

// readWholeFile's refusal of a FIFO, a device or a socket, for which no system
// has an error number. Neither an errno value nor a Windows code: bit 29 marks
// the codes an application defines. The system has no text for it.
ErrorCode notRegularFileError();

// A copy whose source ended before the size it had when the copy began (it
// was cut short meanwhile): the copy would be short or padded, so it fails
// and leaves nothing. An application-defined code like the one above.
ErrorCode sourceChangedError();

// A copy that could take its name only through an empty placeholder (FAT and
// exFAT through FUSE), or on Windows any copy, when no journal record could be
// written for it: after a kill that empty file, or the hidden temporary, would
// stay for good, so the copy fails and leaves nothing. Application-defined
// too; its text names the journal's folder.
ErrorCode noJournalError();

// The text shown for a failure: our own for the codes defined above, else
// systemErrorText.
std::u16string errorText(ErrorCode code);

// The absolute path with "." and ".." resolved (not links), for messages.
// POSIX: lexical, against the current folder. Windows: GetFullPathNameW.
std::u16string fullPath(std::u16string_view path);

// The OS's own wording for an error code, with trailing full stops and
// characters below U+0021 removed. Empty when the OS has no text for it.
// POSIX: strerror_r. Windows: FormatMessageW (flags 0x3300).
std::u16string systemErrorText(ErrorCode code);

// True for the codes that say a path names nothing: the file or a folder on
// its way is missing. POSIX: ENOENT. Windows: ERROR_FILE_NOT_FOUND (2),
// ERROR_PATH_NOT_FOUND (3).
bool meansNotFound(ErrorCode code);

// ---- What the runs and the command line ask about a path ------------------

// The size of the regular file `path` names, links followed; nothing for a
// folder or anything else, and where it cannot be read.
// POSIX: stat(). Windows: GetFileAttributesExW.
std::optional<std::uint64_t> fileSize(std::u16string_view path);

struct FreeSpace {
    std::uint64_t available = 0; // bytes this user may still fill
    std::uint64_t block = 0;     // the allocation unit: a file takes whole ones
};

// The room on the file system that holds `folder`; nothing where it cannot
// be told. POSIX: statvfs() (the larger of f_bsize and f_frsize as the unit).
// Windows: GetDiskFreeSpaceExW, and the cluster size of the folder's volume.
std::optional<FreeSpace> freeSpace(std::u16string_view folder);

// True for an existing folder, links followed.
// POSIX: stat(). Windows: GetFileAttributesW.
bool isFolder(std::u16string_view path);

// True for a pipe (a FIFO, /dev/stdin on a pipe, <(...)), links followed,
// which readWholeFile refuses as it may never end and readPipe reads.
// POSIX: stat(). Windows: false: there the command line's one stream is
//   standard input ("-").
bool isPipe(std::u16string_view path);

// Reads what `path` names to its end, a pipe included: for a stream the user
// names on purpose. Opening a pipe waits for its writer, and it ends when the
// writer is gone. `bytes` is replaced only on success.
// POSIX: open() and read(). Windows: CreateFileW and ReadFile.
Result readPipe(std::u16string_view path, Block<char>& bytes);

// ---- Saving a file whole, for the window's report ------------------------

// Writes `bytes` as the file `path`, creating it or replacing what is there,
// so that a failure at any point leaves an existing file exactly as it was:
// the data goes to a new temporary file in the same folder, is flushed to the
// medium and only then renamed over `path`. The temporary is removed on every
// way out.
// A link is followed to the file it names (a dangling one's too) and stays a
// link. A file the user may not write is refused with the access code, though
// its folder would let the rename replace it.
// POSIX: open(O_EXCL), write, fsync, rename, then a flush of the folder. A
//   replaced file keeps its permission bits; a new one gets 0666 less the
//   umask, as any new file does. Where no temporary may be made (a folder
//   the user may not write) an existing file that may be written is written
//   in place, its room claimed first so that a full disk changes nothing.
// Windows: CreateFileW(CREATE_NEW), WriteFile, FlushFileBuffers, then
//   MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); a
//   read-only file is refused with ERROR_ACCESS_DENIED. Links are not followed.
Result replaceFile(std::u16string_view path, std::string_view bytes);

// ---- Which file a path names --------------------------------------------

struct PathIdentity {
    std::optional<FileIdentity> name;   // the path's last part itself; a link is not followed
    std::optional<FileIdentity> target; // where the path leads, links followed
    bool absent = false;                // no such name: the look failed in a way meansNotFound()
    // What fileSize() gives for the path, read in the same look so that a
    // caller needing both asks once. Only where `target` is set.
    std::optional<std::uint64_t> targetSize;
};

// Nothing where the file system cannot tell (no such file, a dangling link's
// target, no permission to look). Reads metadata only and never blocks a
// concurrent delete of the same file.
// POSIX: lstat() and stat(); the size of a regular file, links followed.
// Windows: GetFileInformationByHandle on handles opened for attributes only,
//   with and without FILE_FLAG_OPEN_REPARSE_POINT, all sharing allowed; the
//   size read through the first, which like GetFileAttributesExW does not
//   follow a link.
PathIdentity identify(std::u16string_view path);

} // namespace fennotra::fs
