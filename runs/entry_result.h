// What a run did with one entry, as a value, and the one place that turns it
// into the line the list and the command line show.
#pragma once

#include "fs/fs.h"

#include <string>
#include <string_view>

namespace fennotra::runs {

struct EntryResult {
    enum class Kind {
        Copied,
        Deleted,
        NotFound,
        NotCopied,
        NotDeleted,
        CopyDiffers,   // the copy, read back from the medium, is not its source's bytes
        CopyUnreadable, // the copy could not be read back: NotCopied's line
    };

    Kind kind = Kind::NotFound;
    std::u16string entry;
    std::u16string destination; // a copy's: the target folder and the entry's name
    fs::ErrorCode error = 0;    // why it was not copied or deleted

    static EntryResult copied(std::u16string entry, std::u16string destination) {
        return {Kind::Copied, std::move(entry), std::move(destination), 0};
    }
    static EntryResult deleted(std::u16string entry) {
        return {Kind::Deleted, std::move(entry), {}, 0};
    }
    static EntryResult notFound(std::u16string entry) {
        return {Kind::NotFound, std::move(entry), {}, 0};
    }
    static EntryResult notCopied(std::u16string entry, std::u16string destination,
                                 fs::ErrorCode error) {
        return {Kind::NotCopied, std::move(entry), std::move(destination), error};
    }
    static EntryResult copyDiffers(std::u16string entry, std::u16string destination) {
        return {Kind::CopyDiffers, std::move(entry), std::move(destination), 0};
    }
    static EntryResult copyUnreadable(std::u16string entry, std::u16string destination,
                                      fs::ErrorCode error) {
        return {Kind::CopyUnreadable, std::move(entry), std::move(destination), error};
    }
    static EntryResult notDeleted(std::u16string entry, fs::ErrorCode error) {
        return {Kind::NotDeleted, std::move(entry), {}, error};
    }

    bool failed() const { return kind != Kind::Copied && kind != Kind::Deleted; }
    // A copy made, but not found whole when read back from the medium.
    bool failedReadBack() const { return kind == Kind::CopyDiffers || kind == Kind::CopyUnreadable; }
    friend bool operator==(const EntryResult&, const EntryResult&) = default;
};

// "OK - file: <entry> copied to <destination>", and a form of its own for
// each other kind.
std::u16string resultLine(const EntryResult& result);
// The same line with `reason` in place of the system's text for the error,
// for texts that show the lines' forms; a kind whose reason is always our own
// keeps it.
std::u16string resultLine(const EntryResult& result, std::u16string_view reason);

// A list loaded back from a saved report holds lines, not results; this is
// what such a line tells, read from the start resultLine() gives it.
enum class LineTells { Nothing, Success, Failure };
LineTells whatLineTells(std::u16string_view line);

} // namespace fennotra::runs
