// Reading a list file into entries: byte-order mark, decoding, line splitting.
#pragma once

#include "fs/block.h"
#include "listfile/line_starts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fennotra::listfile {

// A load that failed. what() is the user-facing message in UTF-8, e.g.
// Cannot open file "/home/a/list.txt". No such file or directory
class LoadError : public std::runtime_error {
public:
    // Unreadable: the message names the file. Undecodable: it does not.
    enum class Reason { Unreadable, Undecodable };
    LoadError(Reason reason, const std::string& message)
        : std::runtime_error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Ansi };

// Where a list file's bytes stop being read before their end: a NUL ends the
// list, and the last byte of a UTF-16 file of odd length is no character.
struct ReadEnd {
    enum class Reason { Nul, OddByte };
    Reason reason;
    std::uint64_t offset; // of the NUL (its first byte in UTF-16) or the odd byte, mark included
};

// The entry list: a list file's lines, held as the file's own bytes plus where
// each line starts, and decoded one line at a time when it is asked for. A
// line replaced after loading is kept beside them. A list of a million lines
// so takes little more than its file.
class EntryList {
public:
    EntryList() = default;
    // Entries given as they are, for lists not read from a file.
    explicit EntryList(std::vector<std::u16string> entries);
    // The entries of a list file's bytes, mark included. Throws LoadError with
    // the mapping message when a file marked UTF-8 is not valid UTF-8 or a
    // UTF-16 mark is followed by exactly one byte.
    explicit EntryList(fs::Block<char> file);

    std::size_t size() const { return count_; }
    // Nothing when the file was read to its end, or the list was given as entries.
    std::optional<ReadEnd> readEnd() const;
    // Throw std::out_of_range for an index past the end.
    std::u16string at(std::size_t index) const;
    void replace(std::size_t index, std::u16string text);

private:
    // Lines replaced after loading: nothing until the first replacement, then
    // one page for each 1,024 lines where a line was replaced. A page keeps its
    // lines one after another in one buffer: one byte a unit where every unit
    // fits in one, else two, and without the list's own line where the
    // replacement holds it (a result line names its entry), so a million
    // results take little more than their text beyond the entries.
    class Replaced {
    public:
        bool holds(std::size_t index) const;
        // The line as set; `list` gives the file's line where it was left out.
        std::u16string find(std::size_t index, const EntryList& list) const;
        void set(std::size_t index, std::u16string_view text, const EntryList& list);

    private:
        static constexpr std::size_t kPageSize = 1024;
        static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
        struct Page {
            Page() { offsets.fill(kEmpty); }
            std::array<std::uint32_t, kPageSize> offsets; // into `bytes`, or kEmpty
            std::string bytes;
            std::size_t unused = 0; // bytes of lines replaced again
        };
        static void compact(Page& page);
        std::vector<std::unique_ptr<Page>> pages_;
    };

    std::u16string decodeLine(std::size_t index) const;
    bool hasFileLines() const { return starts_.size() > count_; }

    fs::Block<char> file_;
    std::size_t textBegin_ = 0; // after the mark
    Encoding encoding_ = Encoding::Ansi;
    LineStarts starts_; // from textBegin_; one more than there are lines
    std::size_t count_ = 0;
    Replaced replaced_;
};

// Decodes the bytes of a list file (mark included) into its entries, as the
// EntryList constructor does: for a list that comes as a stream rather than a
// file (the command line's standard input or a pipe).
EntryList decodeList(std::string_view bytes);

// Reads the file at `path` and decodes it. Throws LoadError when the file
// cannot be opened or decoded, std::bad_alloc when it does not fit in memory;
// nothing else is changed by a failed load.
EntryList loadListFile(std::u16string_view path);

} // namespace fennotra::listfile
