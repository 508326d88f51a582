/*
 * Turns an entry's result into its report line, and tells from the start of a line whether it
 * reports success or failure. Writing and reading share the same two prefixes, so they have to
 * change together. The one-argument resultLine() finds the reason that belongs to the kind and
 * hands it to the other overload, which picks the form and joins the parts.
 */
#include "runs/entry_result.h"

#include <initializer_list>

namespace fennotra::runs {

namespace {

// Lines already saved carry these prefixes; after a change to one, whatLineTells() would answer
// Nothing for them.
constexpr std::u16string_view kOkPrefix = u"OK - ";
constexpr std::u16string_view kErrorPrefix = u"ERROR - ";
constexpr std::u16string_view kCopyDiffers = u"The copy read back differs from the original";

// A copy's reason may be one of our own codes; a delete's is the system's.
std::u16string reasonOf(const EntryResult& result) {
    switch (result.kind) {
    case EntryResult::Kind::NotCopied:
    case EntryResult::Kind::CopyUnreadable:
        return fs::errorText(result.error);
    case EntryResult::Kind::NotDeleted:
        return fs::systemErrorText(result.error);
    // The remaining kinds show no error text: CopyDiffers has its fixed sentence, and the others
    // have no place for a reason.
    default:
        return {};
    }
}

// One allocation for a line: a long list makes a million of them.
std::u16string joined(std::initializer_list<std::u16string_view> parts) {
    std::size_t size = 0;
    for (const std::u16string_view part : parts)
        size += part.size();
    std::u16string line;
    line.reserve(size);
    for (const std::u16string_view part : parts)
        line += part;
    return line;
}

} // namespace

std::u16string resultLine(const EntryResult& result) {
    return resultLine(result, reasonOf(result));
}

std::u16string resultLine(const EntryResult& result, std::u16string_view reason) {
    const std::u16string_view entry = result.entry, destination = result.destination;
    switch (result.kind) {
    case EntryResult::Kind::Copied:
        return joined({kOkPrefix, u"file: ", entry, u" copied to ", destination});
    case EntryResult::Kind::Deleted:
        return joined({kOkPrefix, u"file: ", entry, u" deleted"});
    case EntryResult::Kind::NotFound:
        return joined({kErrorPrefix, u"file not found: ", entry});
    case EntryResult::Kind::NotCopied:
    case EntryResult::Kind::CopyUnreadable:
        return joined(
            {kErrorPrefix, u"can not copy file: ", entry, u" to ", destination, u": ", reason});
    case EntryResult::Kind::NotDeleted:
        return joined({kErrorPrefix, u"can not delete file: ", entry, u": ", reason});
    case EntryResult::Kind::CopyDiffers:
        return joined({kErrorPrefix, u"can not copy file: ", entry, u" to ", destination, u": ",
                       kCopyDiffers});
    }
    // Reached only with a value outside the enumerators, since each of them returns above.
    return {};
}

LineTells whatLineTells(std::u16string_view line) {
    if (line.starts_with(kOkPrefix))
        return LineTells::Success;
    if (line.starts_with(kErrorPrefix))
        return LineTells::Failure;
    return LineTells::Nothing;
}

} // namespace fennotra::runs
