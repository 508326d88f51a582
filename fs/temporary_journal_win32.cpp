// Windows: the journal's records are files in %LOCALAPPDATA%\Fennotra, each
// held open without sharing by its copy; a record that opens is abandoned
// (the system closes a killed process's handles).
#include "fs/temporary_journal.h"
#include "fs/win32_internal.h"

#include <algorithm>
#include <vector>

namespace fennotra::fs::journal {

namespace {

std::u16string u16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string joined(const std::u16string& folder, const std::u16string& name) {
    if (!folder.empty() && isFolderSeparator(folder.back()))
        return folder + name;
    return folder + preferredSeparator() + name;
}

std::optional<std::u16string> environment(const wchar_t* name) {
    return textOfNeededLength([name](wchar_t* buffer, DWORD size) {
        return ::GetEnvironmentVariableW(name, buffer, size);
    });
}

// %LOCALAPPDATA%\Fennotra, made where missing.
std::optional<std::u16string> stateFolder(bool create) {
    const auto local = environment(L"LOCALAPPDATA");
    if (!local || local->empty())
        return std::nullopt;
    std::u16string folder = joined(*local, u"Fennotra");
    const auto isFolder = [&] {
        const DWORD attributes = ::GetFileAttributesW(wide(folder));
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    if (isFolder())
        return folder;
    // A file of that name makes no journal: the copies must hear of it.
    if (!create || (!::CreateDirectoryW(wide(folder), nullptr) && !isFolder()))
        return std::nullopt;
    return folder;
}

// "C:\" keeps its separator; any other folder loses a trailing one.
std::u16string fullFolder(const std::u16string& path) {
    std::u16string result = fullPath(path);
    while (result.size() > 3 && isFolderSeparator(result.back()))
        result.pop_back();
    return result;
}

bool writeAll(HANDLE file, const std::string& bytes) {
    DWORD put = 0;
    return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
           put == bytes.size();
}

// Marks an open file for deletion when its (only) handle closes.
void deleteOnClose(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

class Win32Record final : public Record {
public:
    explicit Win32Record(Handle file) : file_(std::move(file)) {}
    // The handle closes after the body, with the deletion set.
    ~Win32Record() override {
        if (!left())
            deleteOnClose(file_.get());
    }

    bool write(const std::string& bytes) { return writeAll(file_.get(), bytes); }

    void created(const FileIdentity& identity) override { write(createdLine(identity)); }

    bool reserving(const NativeString& name) override {
        return write(reservingLine(name)) && ::FlushFileBuffers(file_.get());
    }

    void placeholder(const NativeString&, const FileIdentity& identity) override {
        write(placeholderLine(identity));
    }

private:
    Handle file_;
};

class Win32Target final : public TargetFolder {
public:
    explicit Win32Target(std::u16string folder) : folder_(std::move(folder)) {}

    std::optional<Seen> look(const NativeString& name) override {
        const std::u16string path = joined(folder_, name);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data))
            return std::nullopt;
        const PathIdentity identity = identify(path);
        if (!identity.name)
            return std::nullopt;
        constexpr DWORD kNotPlain =
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
        return Seen{(data.dwFileAttributes & kNotPlain) == 0,
                    (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                    *identity.name};
    }

    bool remove(const NativeString& name) override {
        const std::u16string path = joined(folder_, name);
        if (::DeleteFileW(wide(path)))
            return true;
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }

    bool keepsIdentities() const override { return true; }

private:
    std::u16string folder_;
};

// Two equal identities name one file only where the volume has a serial
// number: under Wine every tmpfs shows serial 0, and each one's root index 1.
bool provesSame(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
    return a && b && *a == *b && a->volume != 0;
}

enum class Match { No, Yes, Unproven };

// Whether a record was written for the folder being cleaned up. Under the
// same path there may now be another disk, or another folder: a record whose
// files are not there then stays for the run that finds them.
Match sameFolder(const Contents& record, const std::u16string& full,
                 const std::optional<FileIdentity>& identity) {
    if (!sameText(record.folder, full))
        return provesSame(identify(record.folder).target, identity) ? Match::Yes : Match::No;
    if (!record.folderIdentity || !identity)
        return Match::Unproven;
    if (*record.folderIdentity != *identity)
        return Match::No;
    return provesSame(record.folderIdentity, identity) ? Match::Yes : Match::Unproven;
}

// A record held open without sharing, so that no other clean-up takes it too.
struct Taken {
    Handle file;
    Block<char> bytes;
    std::optional<Contents> contents;
};

// How many of the records name this one's temporary in its folder.
std::size_t claims(const std::vector<Taken>& records, const Contents& record) {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [&](const Taken& other) {
            return other.contents && other.contents->temporary == record.temporary &&
                   sameText(other.contents->folder, record.folder);
        }));
}

} // namespace

std::unique_ptr<Record> Record::begin(const NativeString& folder, const NativeString& name) {
    const auto states = stateFolder(/*create=*/true);
    if (!states)
        return nullptr;
    const std::u16string full = fullFolder(folder);
    std::string header = headerLines(full, name);
    if (const auto identity = identify(full).target)
        header += folderIdentityLine(*identity);
    std::unique_ptr<Record> record;
    makeUnderDrawnName(
        kNameTaken, [&] { return joined(*states, u16(newRecordName())); },
        [&](const std::u16string& path) -> DWORD {
            // No sharing: the record stays unopenable, and so in use, while we run.
            Handle file;
            if (const DWORD e =
                    createNewFile(path, GENERIC_WRITE | DELETE, FILE_ATTRIBUTE_NORMAL, file))
                return e;
            auto made = std::make_unique<Win32Record>(std::move(file));
            if (!made->write(header))
                return ERROR_WRITE_FAULT; // the record removes itself
            record = std::move(made);
            return 0;
        });
    return record;
}

std::u16string noJournalText() {
    const auto local = environment(L"LOCALAPPDATA");
    if (!local || local->empty())
        return u"No journal could be written to undo an interrupted copy: LOCALAPPDATA names no "
               u"folder";
    return u"No journal could be written in " + joined(*local, u"Fennotra") +
           u" to undo an interrupted copy";
}

// Owners are not checked here yet: see temporary_journal.h. Records are all
// taken first, so that a temporary two records name is proven by neither.
Result cleanUpAbandoned(std::u16string_view folder) {
    const auto native = nativePath(folder);
    if (!native || native->empty())
        return Result::failure(ERROR_INVALID_NAME);
    const std::u16string full = fullFolder(*native);
    const DWORD attributes = ::GetFileAttributesW(wide(full));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Result::failure(::GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Result::failure(ERROR_DIRECTORY);
    const auto states = stateFolder(/*create=*/false);
    if (!states)
        return Result::success();

    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found{};
    const std::u16string pattern = joined(*states, u16(std::string(kRecordPrefix) + "*"));
    const HANDLE search = ::FindFirstFileW(wide(pattern), &found);
    if (search == INVALID_HANDLE_VALUE)
        return Result::success();
    do {
        const std::u16string name = text::fromWide(found.cFileName);
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isRecordName(name))
            names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);

    std::vector<Taken> records;
    for (const auto& name : names) {
        // Fails with a sharing violation while its copy runs.
        Taken record{Handle(::CreateFileW(wide(joined(*states, name)), GENERIC_READ | DELETE, 0,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
                     {},
                     std::nullopt};
        if (!record.file.valid() || readAll(record.file.get(), std::nullopt, record.bytes) != 0)
            continue;
        record.contents = parse({record.bytes.data(), record.bytes.size()});
        records.push_back(std::move(record));
    }

    const std::optional<FileIdentity> identity = identify(full).target;
    Win32Target view(full);
    for (const Taken& record : records) {
        if (!record.contents) {
            if (namesNothingYet({record.bytes.data(), record.bytes.size()}))
                deleteOnClose(record.file.get());
            continue;
        }
        const Contents& contents = *record.contents;
        const Match match = sameFolder(contents, full, identity);
        if (match == Match::No || (match == Match::Unproven && !view.look(contents.temporary)))
            continue;
        if (cleanUp(contents, view, /*soleClaim=*/claims(records, contents) == 1))
            deleteOnClose(record.file.get());
    }
    return Result::success();
}

} // namespace fennotra::fs::journal
