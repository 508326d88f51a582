// The Win32 copy: the data into a hidden temporary beside the destination,
// recorded in the journal, flushed with the source's time and attributes, and
// only then given its name by an operation that refuses an existing one.
#include "fs/fs.h"
#include "fs/temporary_journal.h"
#include "fs/win32_internal.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace fennotra::fs {

namespace {

// Attributes a copy takes over from its source, as CopyFileW does.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The same file named in the long-path form: the folder made absolute, the
// name kept exactly, so that a name such as nul.jpg or "a.jpg." is a file's
// name there as it was in a long-form source.
std::u16string inLongForm(const std::u16string& path) {
    if (isLongForm(path))
        return path;
    const std::u16string folder = folderPart(path);
    const std::u16string name = path.substr(folder.size());
    const std::u16string absolute = withTrailingSeparator(fullPath(openableFolder(folder)));
    if (isLongForm(absolute) || absolute.starts_with(u"\\\\.\\"))
        return absolute + name;
    if (absolute.starts_with(u"\\\\"))
        return u"\\\\?\\UNC\\" + absolute.substr(2) + name;
    return u"\\\\?\\" + absolute + name;
}

// The hidden file a copy writes before it takes its name: removed on every
// way out unless published, and recorded in the journal from before it exists
// until it is published or removed, so that a later run removes it after a kill.
class Temporary {
public:
    // Recorded before it is created and its identity right after, so that
    // only the file made here can be taken for it after a kill.
    DWORD create(const std::u16string& folder, const std::u16string& name) {
        return makeUnderDrawnName(
            kNameTaken, [&] { return hiddenTemporaryName(name); },
            [&](const std::u16string& temporary) -> DWORD {
                auto record = journal::Record::begin(openableFolder(folder), temporary);
                // Unrecorded, a temporary that a kill leaves would stay for good.
                if (!record)
                    return noJournalError();
                if (const DWORD e = file_.create(folder + temporary, GENERIC_WRITE,
                                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN))
                    return e;
                record_ = std::move(record);
                BY_HANDLE_FILE_INFORMATION info;
                if (::GetFileInformationByHandle(file_.handle(), &info))
                    record_->created(identityOf(info));
                return 0;
            });
    }

    HANDLE handle() const { return file_.handle(); }

    // The data and the source's time and attributes on the medium, and the
    // handle closed, before the copy may take its name.
    DWORD finish(const BY_HANDLE_FILE_INFORMATION& source) {
        FILE_BASIC_INFO basic{};
        basic.LastWriteTime.LowPart = source.ftLastWriteTime.dwLowDateTime;
        basic.LastWriteTime.HighPart = static_cast<LONG>(source.ftLastWriteTime.dwHighDateTime);
        // Zero would leave the temporary's own (hidden) attribute. Read-only
        // comes once published: a clean-up after a kill must be able to remove it.
        const DWORD kept = source.dwFileAttributes & kCopiedAttributes & ~FILE_ATTRIBUTE_READONLY;
        basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
        readOnly_ = (source.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (!::SetFileInformationByHandle(file_.handle(), FileBasicInfo, &basic, sizeof basic))
            return ::GetLastError();
        return file_.flushAndClose();
    }

    // Takes `destination` only where no file has it. A hard link refuses any
    // existing name; MoveFileExW without MOVEFILE_REPLACE_EXISTING, for file
    // systems without hard links (FAT, exFAT, some shares), refuses one too,
    // except under Wine a Unix link that leads nowhere, which Wine does not show.
    DWORD publish(const std::u16string& destination) {
        if (::CreateHardLinkW(wide(destination), wide(file_.path()), nullptr)) {
            // Where the hidden name cannot go now, the destructor tries again.
            if (::DeleteFileW(wide(file_.path())))
                published();
        } else {
            const DWORD refused = ::GetLastError();
            if (refused == ERROR_ALREADY_EXISTS || refused == ERROR_FILE_EXISTS)
                return ERROR_FILE_EXISTS;
            if (!::MoveFileExW(wide(file_.path()), wide(destination), 0)) {
                const DWORD error = ::GetLastError();
                return error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : error;
            }
            published();
        }
        if (readOnly_) {
            // The copy is complete under its name already; only the flag may be missing.
            const DWORD attributes = ::GetFileAttributesW(wide(destination));
            if (attributes != INVALID_FILE_ATTRIBUTES)
                ::SetFileAttributesW(wide(destination), attributes | FILE_ATTRIBUTE_READONLY);
        }
        return 0;
    }

private:
    void published() {
        file_.keep();
        record_.reset();
    }

    // Destroyed after the file: the record outlives it.
    std::unique_ptr<journal::Record> record_;
    NewFile file_;
    bool readOnly_ = false;
};

// Copies the `size` bytes the source had when its copy began: a file that
// grows meanwhile is not chased, and one that ends sooner fails, as on POSIX.
DWORD copyData(HANDLE from, HANDLE to, std::uint64_t size, DigestStream* digest) {
    constexpr DWORD kStep = DWORD{1} << 20;
    const std::unique_ptr<char[]> buffer(new char[kStep]);
    for (std::uint64_t left = size; left > 0;) {
        const DWORD want = static_cast<DWORD>((std::min)(left, std::uint64_t{kStep}));
        DWORD got = 0;
        if (!::ReadFile(from, buffer.get(), want, &got, nullptr))
            return ::GetLastError();
        if (got == 0)
            return sourceChangedError();
        for (DWORD done = 0; done < got;) {
            DWORD written = 0;
            if (!::WriteFile(to, buffer.get() + done, got - done, &written, nullptr))
                return ::GetLastError();
            done += written;
        }
        if (digest)
            digest->add(std::as_bytes(std::span(buffer.get(), got)));
        left -= got;
    }
    return 0;
}

// A complete temporary, waiting for its name.
class StagedWin32Copy final : public StagedCopy {
public:
    explicit StagedWin32Copy(std::u16string target) : target_(std::move(target)) {}
    Temporary& temporary() { return temporary_; }
    Result publish() override {
        if (const DWORD e = temporary_.publish(target_))
            return Result::failure(e);
        return Result::success();
    }

private:
    std::u16string target_;
    Temporary temporary_;
};

Staged stageData(std::u16string_view source, std::u16string_view destination,
                 DigestStream* digest) {
    const auto failure = [](DWORD e) { return Staged{Result::failure(e), nullptr}; };
    const auto from = nativePath(source);
    const auto to = nativePath(destination);
    if (!from || !to)
        return failure(ERROR_INVALID_NAME);
    // A long-form source may be named nul.jpg; its copy is a file of that name.
    const std::u16string target = isLongForm(*from) ? inLongForm(*to) : *to;
    if (namesDevice(target))
        return failure(ERROR_INVALID_NAME);

    Handle input(::CreateFileW(wide(*from), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!input.valid())
        return failure(::GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(input.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(input.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return failure(notRegularFileError());
    // An existing name fails before any data is copied.
    if (::GetFileAttributesW(wide(target)) != INVALID_FILE_ATTRIBUTES)
        return failure(ERROR_FILE_EXISTS);

    const std::u16string folder = folderPart(target);
    auto staged = std::make_unique<StagedWin32Copy>(target);
    Temporary& temporary = staged->temporary();
    if (const DWORD e = temporary.create(folder, target.substr(folder.size())))
        return failure(e);
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (const DWORD e = copyData(input.get(), temporary.handle(), size, digest))
        return failure(e);
    // The link and the move both give the name this very file.
    Staged done{Result::success(), nullptr};
    if (BY_HANDLE_FILE_INFORMATION made; ::GetFileInformationByHandle(temporary.handle(), &made))
        done.identity = FileIdentity{
            made.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(made.nFileIndexHigh) << 32) | made.nFileIndexLow};
    if (const DWORD e = temporary.finish(info))
        return failure(e);
    done.copy = std::move(staged);
    done.madeAt = target;
    return done;
}

} // namespace

// Nothing for the write-back: each copy is flushed before it takes its name.
// fileExists() has its own fallbacks the copy's open does not share, so it
// tells a missing source; the copy goes on regardless so that its failure, and
// copyNoOverwrite()'s, stays what it was.
Staged stageCopy(std::u16string_view source, std::u16string_view destination, WriteBack*,
                 bool digestSource) {
    const bool missing = !fileExists(source);
    std::optional<DigestStream> digest;
    Staged staged = stageData(source, destination, digestSource ? &digest.emplace() : nullptr);
    staged.sourceMissing = missing;
    if (digest && staged.result)
        staged.sourceDigest = digest->digest();
    return staged;
}

// Each copy is flushed before it takes its name: nothing is left to start.
class WriteBack::Queue {};
class WriteBack::Flushes {};

WriteBack::WriteBack() = default;

WriteBack::~WriteBack() = default;

void WriteBack::start(std::u16string_view) {}

Result WriteBack::stop() {
    return Result::success();
}

Result WriteBack::finish() {
    return Result::success();
}

Result flushFolder(std::u16string_view) {
    // Each copy was flushed (FlushFileBuffers) before it took its name.
    return Result::success();
}

} // namespace fennotra::fs
