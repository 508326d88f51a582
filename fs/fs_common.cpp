// The algorithms of the file operations that are the same on every platform,
// written once over the calls each backend defines (fs_internal.h).
#include "fs/fs.h"
#include "fs/fs_internal.h"
#include "fs/temporary_journal.h"
#include "text/utf16.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>

namespace fennotra::fs {

// ---- path rules -------------------------------------------------------------

std::u16string fileNamePart(std::u16string_view path, PathStyle style) {
    return std::u16string(path.substr(nameStart(path, style)));
}

// Only the preferred separator counts as already there; an empty folder becomes the separator
// alone.
std::u16string withTrailingSeparator(std::u16string_view folder, PathStyle style) {
    const char16_t separator = preferredSeparator(style);
    std::u16string result(folder);
    if (result.empty() || result.back() != separator)
        result.push_back(separator);
    return result;
}

// ---- names of temporaries -----------------------------------------------------

std::string randomCharacters(std::size_t count) {
    static std::atomic<std::uint64_t> counter{0};
    // Drawn once per process, two draws filling the high and low halves; it sets processes apart,
    // while the counter sets calls apart even when the clock gives two threads the same reading.
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    std::uint64_t x =
        seed ^ counter.fetch_add(1) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // 2^64 is a little under four times 36^12, so a thirteenth digit from the same round could
    // only be 0 to 3, that is "a" to "d".
    constexpr std::size_t kPerRound = 12; // 36^12 < 2^64
    std::string result;
    while (result.size() < count) {
        // splitmix64, so that neighbouring inputs give unrelated names
        x += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Eight characters take one round; twenty take twelve from the first and eight from a
        // second.
        for (std::size_t i = 0; i < kPerRound && result.size() < count; ++i, z /= 36)
            result.push_back(kDigits[z % 36]);
    }
    return result;
}

namespace {

// The top two bits 10 mark a continuation byte: 0xA9 masks to 0x80 and continues, the lead byte
// 0xC3 masks to 0xC0 and does not.
bool continuesCharacter(char unit) {
    return (static_cast<unsigned char>(unit) & 0xC0) == 0x80;
}

bool continuesCharacter(char16_t unit) {
    return text::isLowSurrogate(unit);
}

template <typename Char>
std::basic_string<Char> hiddenTemporaryNameOf(std::basic_string_view<Char> name) {
    // A name of 32 units or fewer is kept whole, and the size check keeps name[keep] in range. In
    // a longer one whose two-byte character sits at 31 and 32, name[32] is a continuation, so keep
    // drops to 31 and the whole character goes.
    std::size_t keep = std::min<std::size_t>(name.size(), 32);
    while (keep > 0 && keep < name.size() && continuesCharacter(name[keep]))
        --keep;
    std::basic_string<Char> result(1, static_cast<Char>('.'));
    result.append(name.substr(0, keep));
    // The mark and the random characters are ASCII, so the cast is right for both unit types. The
    // longest result is 1 + 32 + 10 + 8 = 51 units.
    for (const char c : std::string(kTemporaryMark) + randomCharacters(8))
        result.push_back(static_cast<Char>(c));
    return result;
}

} // namespace

std::string hiddenTemporaryName(std::string_view name) {
    return hiddenTemporaryNameOf(name);
}

std::u16string hiddenTemporaryName(std::u16string_view name) {
    return hiddenTemporaryNameOf(name);
}

// ---- reading to the end ------------------------------------------------------

ErrorCode readToEnd(std::optional<std::uint64_t> sizeHint, const ReadSome& readSome,
                    Block<char>& bytes) {
    constexpr std::size_t kReadStep = std::size_t{64} << 10;
    Block<char> read;
    read.reserve(sizeHint ? static_cast<std::size_t>(*sizeHint) + 1 : kReadStep);
    for (;;) {
        // A full buffer must grow before the next read: asking for 0 bytes would get 0, which the
        // loop takes for the end. Without a hint the capacity asked for goes from 64 KiB to 128,
        // 192 and then 288.
        if (read.size() == read.capacity())
            read.reserve(read.capacity() + std::max(kReadStep, read.capacity() / 2));
        std::size_t got = 0;
        if (const ErrorCode e =
                readSome(read.data() + read.size(), read.capacity() - read.size(), got))
            return e;
        if (got == 0)
            break;
        read.resize(read.size() + got);
    }
    // Moved only here, so a failed read leaves the caller's earlier contents alone.
    bytes = std::move(read);
    return 0;
}

Result readWholeFile(std::u16string_view path, Block<char>& bytes) {
    return readOpened(path, ReadSource::DiskFile, bytes);
}

// With this source the backends skip the disk file check and pass no size hint.
Result readPipe(std::u16string_view path, Block<char>& bytes) {
    return readOpened(path, ReadSource::Pipe, bytes);
}

// ---- error texts ---------------------------------------------------------------

std::u16string trimErrorText(std::u16string_view text) {
    // "Access denied.\r\n" loses the line feed, the carriage return and the stop, in that order;
    // stops inside the text stay, and a text of nothing else comes back empty.
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] < 33 || text[end - 1] == u'.'))
        --end;
    return std::u16string(text.substr(0, end));
}

// This code and the two below must differ from each other and from the system's own, since
// errorText() compares against them before it asks the system.
ErrorCode notRegularFileError() {
    return 0x20000001;
}

ErrorCode sourceChangedError() {
    return 0x20000002;
}

ErrorCode noJournalError() {
    return 0x20000003;
}

std::u16string errorText(ErrorCode code) {
    if (code == notRegularFileError())
        return u"Not a regular file";
    if (code == sourceChangedError())
        return u"The file changed while it was copied";
    if (code == noJournalError())
        return journal::noJournalText();
    return systemErrorText(code);
}

// The journal names what a killed copy left; each backend reads its records.
Result removeAbandonedTemporaries(std::u16string_view folder) {
    return journal::cleanUpAbandoned(folder);
}

Result publishStaged(Staged staged, const std::function<void()>& beforePublish) {
    if (!staged.copy)
        return staged.result;
    // Runs while the staged copy exists but before it is published; an empty function is skipped,
    // as calling it would throw.
    if (beforePublish)
        beforePublish();
    return staged.copy->publish();
}

Result copyNoOverwrite(std::u16string_view source, std::u16string_view destination) {
    return publishStaged(stageCopy(source, destination), {});
}

void WriteBack::whenCovered(std::function<void()> covered) {
    const std::lock_guard lock(coveredMutex_);
    covered_ = std::move(covered);
}

// The function runs under the lock, so whenCovered() on another thread waits for it to finish
// before replacing it. It must not call whenCovered() itself, and it stays set for later calls.
void WriteBack::tellCovered() {
    const std::lock_guard lock(coveredMutex_);
    if (covered_)
        covered_();
}

} // namespace fennotra::fs
