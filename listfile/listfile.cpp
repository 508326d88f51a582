/*
 * Bytes from memory or from a path end up in one Block, moved into the EntryList constructor,
 * whose own LoadError passes through uncaught.
 */
#include "listfile/listfile.h"

#include "fs/fs.h"
#include "text/utf8.h"

#include <cstring>

namespace fennotra::listfile {

namespace {

std::string openFailureMessage(std::u16string_view path, fs::ErrorCode code) {
    return "Cannot open file \"" + text::toUtf8(fs::fullPath(path)) + "\". " +
           text::toUtf8(fs::errorText(code));
}

} // namespace

EntryList decodeList(std::string_view bytes) {
    fs::Block<char> file;
    file.reserve(bytes.size());
    // memcpy must not get a null pointer, even for zero bytes.
    if (!bytes.empty())
        std::memcpy(file.data(), bytes.data(), bytes.size());
    // This relies on resize() keeping the bytes already written into the reserve.
    file.resize(bytes.size());
    return EntryList(std::move(file));
}

EntryList loadListFile(std::u16string_view path) {
    fs::Block<char> file;
    if (const fs::Result read = fs::readWholeFile(path, file); !read)
        throw LoadError(LoadError::Reason::Unreadable, openFailureMessage(path, read.error));
    return EntryList(std::move(file));
}

} // namespace fennotra::listfile
