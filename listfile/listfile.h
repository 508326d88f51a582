// Reading a list file into entries: byte-order mark, decoding, line splitting.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fennotra::listfile {

using Entries = std::vector<std::u16string>;

// A load that failed. what() is the user-facing message in UTF-8, e.g.
// Cannot open file "/home/a/list.txt". No such file or directory
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes the bytes of a list file (mark included) into its entries.
// Throws LoadError with the mapping message when a UTF-8 file is not valid
// UTF-8 or a UTF-16 mark is followed by exactly one byte.
Entries decodeList(std::string_view bytes);

// Reads the file at `path` and decodes it. Throws LoadError when the file
// cannot be opened or decoded; nothing else is changed by a failed load.
Entries loadListFile(std::u16string_view path);

// "12 bilder i vald fil:"
std::u16string countCaption(std::size_t count);

} // namespace fennotra::listfile
