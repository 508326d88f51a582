// The record of the named files that copies make in target folders before
// they are complete: hidden temporaries, and the empty placeholder that takes
// a name for an instant where a file system cannot publish without one.
//
// A name is no proof of ownership, so the clean-up after a killed copy goes by
// this journal alone. It lives in the user's state folder (POSIX:
// $XDG_STATE_HOME/fennotra, else ~/.local/state/fennotra; Windows:
// %LOCALAPPDATA%\Fennotra), one record per file being made, locked by the copy
// that wrote it for as long as that copy runs. The clean-up acts only on a
// record whose lock is free (its copy is gone), removes only the file it names,
// and only while that name is still the file recorded. A file this program did
// not make is never removed, whatever its name. Not part of fs.h's interface.
#pragma once

#include "fs/fs.h"

#include <memory>
#include <string>
#include <string_view>

namespace fennotra::fs::journal {

// A path or a name in the form the system takes: bytes on POSIX, UTF-16 on Windows.
#ifdef _WIN32
using NativeString = std::u16string;
#else
using NativeString = std::string;
#endif

class Record {
public:
    // Writes a record naming `name` in `folder` (an absolute path) before that
    // file is created, and holds it locked until the Record is destroyed.
    // Nothing when the journal cannot be written: the copy goes on without one
    // (after a kill its file may then stay behind; nothing else is at risk).
    static std::unique_ptr<Record> begin(const NativeString& folder, const NativeString& name);

    // The recorded file now exists with this identity: a clean-up removes it
    // only while the name still is this file.
    virtual void created(const FileIdentity& identity) = 0;

    // An empty placeholder named `name` was made in the same folder, to be
    // replaced by the complete temporary: a clean-up removes it only while it
    // is still empty and still this file, so that a later run copies anew.
    virtual void placeholder(const NativeString& name, const FileIdentity& identity) = 0;

    // Destroying the record removes it: the copy has published or removed
    // everything it made.
    virtual ~Record() = default;
};

// Removes what killed copies left in `folder` by the records that name it,
// then those records. Fails only when the journal's folder cannot be read;
// the run need not report that.
Result cleanUpAbandoned(std::u16string_view folder);

} // namespace fennotra::fs::journal
