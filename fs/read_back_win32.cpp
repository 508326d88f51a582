// A copy read back from the medium (readBack in fs.h).
#include "fs/fs.h"
#include "fs/fs_internal.h"
#include "fs/win32_internal.h"

#include <cstddef>
#include <span>

namespace fennotra::fs {

namespace {

// Reads without the system's cache need a buffer and lengths in whole
// sectors: a page-aligned buffer of whole pages is that on every disk.
class AlignedBuffer {
public:
    // A failed allocation throws nothing and leaves data() null, so the caller tests it before the
    // first read.
    explicit AlignedBuffer(std::size_t bytes)
        : bytes_(bytes), data_(static_cast<std::byte*>(::VirtualAlloc(
                             nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {}
    // MEM_RELEASE takes a size of 0 and gives back the whole reservation; with a nonzero size the
    // call fails and the pages leak.
    ~AlignedBuffer() {
        if (data_)
            ::VirtualFree(data_, 0, MEM_RELEASE);
    }
    // A copy would hold the same pages and free them a second time.
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    std::byte* data() const { return data_; }
    std::size_t size() const { return bytes_; }

private:
    std::size_t bytes_;
    std::byte* data_;
};

} // namespace

ReadBack readBack(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native)
        return {Result::failure(ERROR_INVALID_NAME), {}};
    // Sharing only reads makes the open fail while another handle has the file open for writing,
    // and keeps new writers out during the read.
    Handle file(::CreateFileW(wide(*native), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        return {Result::failure(::GetLastError()), {}};
    // A device under the name (COM1.jpg outside the long form) may never end.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return {Result::failure(notRegularFileError()), {}};
    const AlignedBuffer buffer(std::size_t{1} << 20);
    if (!buffer.data())
        return {Result::failure(ERROR_NOT_ENOUGH_MEMORY), {}};
    DigestStream digest;
    for (;;) {
        // Each request is for the full buffer, which keeps length and file position
        // sector-aligned; only the end of the file comes back short. 2.5 MiB arrives as 1 MiB, 1
        // MiB, 0.5 MiB, then a successful read of 0 bytes that ends the loop.
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                        nullptr))
            return {Result::failure(::GetLastError()), {}};
        if (got == 0)
            break;
        digest.add({buffer.data(), got});
    }
    return {Result::success(), digest.digest()};
}

// Nothing to do here: readBack() opens the file unbuffered, past the system's cache.
void WriteBack::dropMediumCache() const {}

// A link under the name is opened itself, not followed, so its target is neither compared nor
// deleted.
bool removeCopy(std::u16string_view path, const FileIdentity& made) {
    const auto native = nativePath(path);
    if (!native)
        return false;
    // Through one handle: the file whose identity is read is the one removed.
    Handle file(::CreateFileW(wide(*native), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    // The order matters: `info` is filled only once the handle is valid and the query succeeds.
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info) ||
        FileIdentity{info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                         info.nFileIndexLow} != made)
        return false;
    // Windows refuses to delete a read-only file this way, so the attribute goes first.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};
        // An attribute value of 0 means "leave unchanged", so a file with READONLY alone (0x1) is
        // given NORMAL, while 0x21 becomes 0x20. The zeroed times likewise stay as they are.
        basic.FileAttributes = (info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) != 0
                                   ? info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY
                                   : FILE_ATTRIBUTE_NORMAL;
        if (!::SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic))
            return false;
    }
    // This only marks the file; the name goes when the last handle to it closes.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

} // namespace fennotra::fs
