// The journal's record format and the clean-up's rule, shared by both backends.
//
// A record is text, one line per step of its copy; names and paths are written
// in hexadecimal (two digits a byte on POSIX, four a UTF-16 unit on Windows),
// so any name fits on a line and the file reads the same on every system:
//   fennotra-copy-record 1
//   folder <hex>          the target folder, absolute
//   volume <volume> <file>  the target folder's identity (Windows)
//   temporary <hex>       the temporary's name, before it is created
//   created <volume> <file>
//   reserving <hex>       a placeholder's name, before it is created
//   placeholder <volume> <file>
#include "fs/temporary_journal.h"

namespace fennotra::fs::journal {

namespace {

constexpr std::string_view kHeader = "fennotra-copy-record 1";
constexpr int kDigitsPerUnit = sizeof(NativeString::value_type) * 2;

std::string hex(const NativeString& text) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * kDigitsPerUnit);
    for (const auto unit : text) {
        const auto value = static_cast<std::uint32_t>(
            static_cast<std::make_unsigned_t<NativeString::value_type>>(unit));
        for (int shift = (kDigitsPerUnit - 1) * 4; shift >= 0; shift -= 4)
            out.push_back(kDigits[(value >> shift) & 0xF]);
    }
    return out;
}

std::optional<NativeString> unhex(std::string_view digits) {
    if (digits.size() % kDigitsPerUnit != 0)
        return std::nullopt;
    NativeString text;
    for (std::size_t at = 0; at < digits.size(); at += kDigitsPerUnit) {
        std::uint32_t value = 0;
        for (int i = 0; i < kDigitsPerUnit; ++i) {
            const char c = digits[at + static_cast<std::size_t>(i)];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            else
                return std::nullopt;
        }
        text.push_back(static_cast<NativeString::value_type>(value));
    }
    return text;
}

std::optional<FileIdentity> identityFrom(std::string_view text) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    try {
        return FileIdentity{std::stoull(std::string(text.substr(0, space))),
                            std::stoull(std::string(text.substr(space + 1)))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string identityText(const FileIdentity& identity) {
    return std::to_string(identity.volume) + ' ' + std::to_string(identity.file);
}

using Unit = NativeString::value_type;
using NameView = std::basic_string_view<Unit>;

// The random end of hiddenTemporaryName(), and the most it keeps of a name.
constexpr std::size_t kRandomUnits = 8;
constexpr std::size_t kPrefixUnits = 32;

// One name inside the folder. A NUL would cut the name short when it is
// handed to the system, so that it names another file.
bool isOneName(NameView name) {
    if (name.empty())
        return false;
    bool dotsOnly = true;
    for (const Unit unit : name) {
        if (unit == 0 || isSeparator(unit))
            return false;
        dotsOnly = dotsOnly && unit == '.';
    }
    return !dotsOnly || name.size() > 2;
}

// "." + at most 32 units + kTemporaryMark + 8 of a-z and 0-9.
bool isTemporaryName(NameView name) {
    const std::size_t tail = kTemporaryMark.size() + kRandomUnits;
    if (!isOneName(name) || name.size() < 1 + tail || name.size() > 1 + kPrefixUnits + tail ||
        name.front() != '.')
        return false;
    const NameView end = name.substr(name.size() - tail);
    for (std::size_t i = 0; i < kTemporaryMark.size(); ++i)
        if (end[i] != static_cast<Unit>(kTemporaryMark[i]))
            return false;
    for (const Unit unit : end.substr(kTemporaryMark.size()))
        if (!((unit >= 'a' && unit <= 'z') || (unit >= '0' && unit <= '9')))
            return false;
    return true;
}

// Whether `temporary` was drawn for the destination `name`: every draw keeps
// the same prefix of the name and differs only in its random end.
bool isTemporaryFor(NameView temporary, const NativeString& name) {
    if (!isOneName(name))
        return false;
    const NativeString drawn = hiddenTemporaryName(name);
    return drawn.size() == temporary.size() &&
           temporary.starts_with(NameView(drawn).substr(0, drawn.size() - kRandomUnits));
}

} // namespace

std::string headerLines(const NativeString& folder, const NativeString& temporary) {
    return std::string(kHeader) + "\nfolder " + hex(folder) + "\ntemporary " + hex(temporary) +
           '\n';
}

std::string folderIdentityLine(const FileIdentity& identity) {
    return "volume " + identityText(identity) + '\n';
}

std::string createdLine(const FileIdentity& identity) {
    return "created " + identityText(identity) + '\n';
}

std::string reservingLine(const NativeString& name) {
    return "reserving " + hex(name) + '\n';
}

std::string placeholderLine(const FileIdentity& identity) {
    return "placeholder " + identityText(identity) + '\n';
}

std::optional<Contents> parse(std::string_view bytes) {
    Contents contents;
    bool header = false;
    bool folder = false;
    bool temporary = false;
    for (std::size_t start = 0;;) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            break; // a line without its end was cut short
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        const std::size_t space = line.find(' ');
        const std::string_view key = line.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        if (line == kHeader) {
            header = true;
        } else if (!header) {
            return std::nullopt;
        } else if (key == "folder") {
            if (auto text = unhex(value)) {
                contents.folder = std::move(*text);
                folder = true;
            }
        } else if (key == "volume") {
            contents.folderIdentity = identityFrom(value);
        } else if (key == "temporary") {
            if (auto text = unhex(value)) {
                contents.temporary = std::move(*text);
                temporary = true;
            }
        } else if (key == "created") {
            contents.temporaryIdentity = identityFrom(value);
        } else if (key == "reserving") {
            contents.placeholder = unhex(value);
        } else if (key == "placeholder") {
            contents.placeholderIdentity = identityFrom(value);
        }
    }
    if (!header || !folder || !temporary)
        return std::nullopt;
    // Anyone who may write a record could otherwise have any file removed.
    if (!isTemporaryName(contents.temporary) ||
        (contents.placeholder && !isTemporaryFor(contents.temporary, *contents.placeholder)))
        return std::nullopt;
    return contents;
}

bool namesNothingYet(std::string_view bytes) {
    const std::string header = std::string(kHeader) + '\n';
    if (bytes.size() <= header.size())
        return std::string_view(header).starts_with(bytes);
    if (!bytes.starts_with(header))
        return false;
    for (std::size_t start = 0;;) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            return true;
        if (bytes.substr(start).starts_with("temporary "))
            return false;
        start = end + 1;
    }
}

namespace {

constexpr std::size_t kRecordRandomUnits = 16;

} // namespace

std::string newRecordName() {
    return std::string(kRecordPrefix) + randomCharacters(kRecordRandomUnits);
}

namespace {

template <typename Unit> bool isRecordNameOf(std::basic_string_view<Unit> name) {
    if (name.size() != kRecordPrefix.size() + kRecordRandomUnits)
        return false;
    for (std::size_t i = 0; i < kRecordPrefix.size(); ++i)
        if (name[i] != static_cast<Unit>(kRecordPrefix[i]))
            return false;
    for (const Unit unit : name.substr(kRecordPrefix.size()))
        if (!((unit >= 'a' && unit <= 'z') || (unit >= '0' && unit <= '9')))
            return false;
    return true;
}

} // namespace

bool isRecordName(std::string_view name) {
    return isRecordNameOf(name);
}

bool isRecordName(std::u16string_view name) {
    return isRecordNameOf(name);
}

bool cleanUp(const Contents& record, TargetFolder& folder, bool soleClaim) {
    const auto ours = [&](const std::optional<Seen>& seen,
                          const std::optional<FileIdentity>& identity) {
        if (!seen || !seen->regular)
            return false;
        if (!folder.keepsIdentities())
            return true; // the record is the proof: see the header
        return identity && seen->identity == *identity;
    };
    const std::optional<Seen> temporary = folder.look(record.temporary);
    const bool madeButNotYetKnown = !record.temporaryIdentity && soleClaim && temporary &&
                                    temporary->regular && temporary->size == 0;
    if (!madeButNotYetKnown && !ours(temporary, record.temporaryIdentity))
        return true; // published, removed, or not ours to judge: nothing to do
    // The placeholder first: it can be told from a complete copy only while
    // the temporary that was to replace it is still there, so a placeholder
    // that will not go keeps the temporary and the record for a later try.
    if (record.placeholder) {
        const std::optional<Seen> placeholder = folder.look(*record.placeholder);
        const bool stillOurs = placeholder && placeholder->regular && placeholder->size == 0 &&
                               (!folder.keepsIdentities() || !record.placeholderIdentity ||
                                placeholder->identity == *record.placeholderIdentity);
        if (stillOurs && !folder.remove(*record.placeholder))
            return false;
    }
    return folder.remove(record.temporary);
}

} // namespace fennotra::fs::journal
