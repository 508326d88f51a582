// The record of the named files that copies make in target folders before
// they are complete: hidden temporaries, and the empty placeholder that takes
// a name for an instant where a file system cannot publish without one.
//
// A name is no proof of ownership, so the clean-up after a killed copy goes by
// this journal alone. It lives in the user's state folder (POSIX:
// $XDG_STATE_HOME/fennotra, else ~/.local/state/fennotra; Windows:
// %LOCALAPPDATA%\Fennotra), one record per file being made, locked by the copy
// that wrote it for as long as that copy runs (POSIX: flock on the record, which
// sits on the local disk, so it works whatever the target folder's file system
// knows; Windows: the record held open without sharing). The clean-up acts only
// on a record whose lock is free (its copy is gone), removes only the files it
// names, and only while each name is still the file recorded. A file this
// program did not make is never removed, whatever its name. Not part of fs.h's
// interface.
//
// "Still the file recorded": the identity (volume, file number) where the
// target's file system keeps it. FUSE file systems (exfat-fuse and fusefat on
// cards among them) and the kernel's vfat and exfat make up inode numbers, so
// the same file shows a new one once the kernel has forgotten it, and the
// device number changes with every mount. There the proof is the record
// itself: a temporary's name was drawn at random and recorded before the file
// was made with O_EXCL, and a placeholder counts as ours only while it is
// still empty and the record's own temporary still stands beside it (the
// rename that publishes consumes the temporary's name, so a complete copy
// under the final name is never taken for a placeholder). Where identities
// are kept but the volume came back under another device number, nothing
// matches and a temporary stays: leaving a hidden file beats removing one
// that cannot be shown ours.
//
// Windows: a copy killed between its temporary's create and its identity
// leaves a record without one; its temporary counts as the record's while it
// is still empty and no other record names it (the name, drawn at random, was
// recorded before the exclusive create). A record also keeps the target
// folder's identity, so that a run into another disk mounted at the same path
// leaves it alone; where the identity proves nothing (a volume without a
// serial number, as a tmpfs shows under Wine), a record
// whose temporary is not there stays for the run that finds it.
//
// A record is believed only as far as its writer could be this program: it
// names a temporary of the form hiddenTemporaryName() makes, and a
// placeholder only under the name that temporary was made for, each one name
// inside the recorded folder. POSIX also believes only records the running
// user alone could have written: the state folder and the record owned by the
// effective user and writable by no group or other user (as ssh treats its
// keys), read off the open descriptors. Windows does not check owners yet: it
// would need the owner of the folder and of each record (GetSecurityInfo on the
// open handles) to be the user, and their access lists to let no one else
// write; %LOCALAPPDATA% is private to its user by default.
#pragma once

#include "fs/fs.h"
#include "fs/fs_internal.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fennotra::fs::journal {

class Record {
public:
    // Writes a record naming `name` in `folder` (an absolute path) before that
    // file is created, and holds it locked until the Record is destroyed.
    // Nothing when the journal cannot be written. POSIX: the copy goes on
    // without one (after a kill its file may then stay behind; nothing else
    // is at risk). Windows: the copy fails with noJournalError().
    // Not written through to the disk: after a power cut a temporary may stay
    // behind, hidden (no flush per copy on the fast path).
    static std::unique_ptr<Record> begin(const NativeString& folder, const NativeString& name);

    // The recorded file now exists with this identity: a clean-up removes it
    // only while the name still is this file.
    virtual void created(const FileIdentity& identity) = 0;

    // An empty placeholder named `name` is about to be made in the same folder.
    // Written through to the disk before it returns, so that no placeholder
    // can exist, even after a power cut, without a record that names it. False
    // when that failed: the placeholder must not be made.
    virtual bool reserving(const NativeString& name) = 0;

    // That placeholder was made, to be replaced by the complete temporary: a
    // clean-up removes it only while it is still empty and still this file
    // (and the temporary still there), so that a later run copies anew.
    virtual void placeholder(const NativeString& name, const FileIdentity& identity) = 0;

    // Destroying the record removes it: the copy has published or removed
    // everything it made.
    virtual ~Record() = default;

    // Destroying it then leaves it in the journal, as a kill would: the copy
    // took its name, but no flush could show the name on the medium, so a
    // later run judges what is there.
    void leave() { left_ = true; }

protected:
    Record() = default;
    bool left() const { return left_; }

private:
    bool left_ = false;
};

// Removes what killed copies left in `folder` by the records that name it,
// then those records. Fails only when the folder cannot be opened; the
// journal's folder missing or unreadable means nothing is recorded. The run
// need not report a failure.
Result cleanUpAbandoned(std::u16string_view folder);

// The text of noJournalError(): it names the journal's folder, as the
// environment gives it now.
std::u16string noJournalText();

// ---- shared by the two backends ------------------------------------------

// What one record says, as far as its copy got before it ended.
struct Contents {
    NativeString folder;
    std::optional<FileIdentity> folderIdentity; // Windows: the target folder when the record began
    NativeString temporary;
    std::optional<FileIdentity> temporaryIdentity;
    std::optional<NativeString> placeholder;
    std::optional<FileIdentity> placeholderIdentity;
};

// The lines a record is made of, each appended as the copy gets on. A line
// cut short by a power cut is ignored when read back.
std::string headerLines(const NativeString& folder, const NativeString& temporary);
std::string folderIdentityLine(const FileIdentity& identity);
std::string createdLine(const FileIdentity& identity);
std::string reservingLine(const NativeString& name);
std::string placeholderLine(const FileIdentity& identity);

// Nothing when the record is empty or lacks its header (a copy killed while
// it began the record), or names a file no copy makes (see above): such a
// record names nothing of ours and may go.
std::optional<Contents> parse(std::string_view bytes);

// Whether a record that parse() refuses was cut short while its copy began
// it (empty, or without a complete temporary line): it names nothing and may
// go. Anything else the journal's folder holds under a record's name is
// left alone: it is not the program's to remove.
bool namesNothingYet(std::string_view bytes);

// A record's file name in the journal's folder: kRecordPrefix + 16 random
// characters. Only files named so are read as records.
inline constexpr std::string_view kRecordPrefix = "copy-";
std::string newRecordName();
bool isRecordName(std::string_view name);
bool isRecordName(std::u16string_view name);

// A file in the target folder as the clean-up sees it.
struct Seen {
    bool regular = false; // a plain file: not a folder, link, device or reparse point
    std::uint64_t size = 0;
    FileIdentity identity;
};

class TargetFolder {
public:
    virtual ~TargetFolder() = default;
    virtual std::optional<Seen> look(const NativeString& name) = 0;
    // True once the name is gone (also when it was gone already).
    virtual bool remove(const NativeString& name) = 0;
    // Whether an identity read now can be compared with one read by the copy.
    virtual bool keepsIdentities() const = 0;
};

// Removes what the record proves its own; true when nothing of it is left to
// do, so that the record may go. A temporary whose identity the record never
// got (its copy killed right after making it) counts as the record's while
// it is still empty and `soleClaim` says that no other record read names it:
// its name was drawn at random and recorded before the exclusive create.
bool cleanUp(const Contents& record, TargetFolder& folder, bool soleClaim = false);

} // namespace fennotra::fs::journal
