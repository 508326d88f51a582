// The POSIX copy's data: copy_file_range or plain reads and writes, holes
// kept, a source cut short told apart from a whole one; then mode and times.
#include "fs/copy_parts_posix.h"
#include "fs/write_back_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fennotra::fs::posix::detail {

namespace {

void chunkWritten(const CopyOptions& options) {
    if (options.afterChunk)
        options.afterChunk();
}

#ifdef __linux__
// Up to `want` bytes from `offset` in `in` to the same place in `out`: the
// count moved, or -1 and errno.
ssize_t copyRangeByKernel(int in, int out, off_t offset, std::size_t want) {
    off64_t inOffset = offset;
    off64_t outOffset = offset;
    return ::copy_file_range(in, &inOffset, out, &outOffset, want, 0);
}
#else
// No copy in the kernel: refused, so plain reads and writes do it all.
ssize_t copyRangeByKernel(int, int, off_t, std::size_t) {
    errno = ENOSYS;
    return -1;
}
#endif

// Copies in[offset, end) to the same place in `out` with copy_file_range,
// moving `offset` on. Stops early, without an error, where the kernel or the
// file system refuses or reports an end sooner (some file systems report
// files as shorter than they are): plain reads go on from there and tell.
int copyByKernel(int in, int out, off_t& offset, off_t end, const CopyOptions& options) {
    while (offset < end) {
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(end - offset), options.chunkBytes));
        const ssize_t n = copyRangeByKernel(in, out, offset, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refusesFastCopy(errno) ? 0 : errno;
        if (n == 0)
            return 0;
        offset += n;
        chunkWritten(options);
    }
    return 0;
}

// Copies in[offset, end) to the same place in `out` by plain reads and
// writes, moving `offset` on; it stops short of `end` where the source ends.
int copyByReadWrite(int in, int out, off_t& offset, off_t end, const CopyOptions& options) {
    if (offset >= end)
        return 0;
    const std::size_t bufferBytes = std::min(std::size_t{1} << 20, options.chunkBytes);
    const auto buffer = std::make_unique_for_overwrite<char[]>(bufferBytes);
    while (offset < end) {
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(end - offset), bufferBytes));
        const ssize_t got = ::pread(in, buffer.get(), want, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (const int e = writeAllAt(out, {buffer.get(), static_cast<std::size_t>(got)}, offset))
            return e;
        if (options.sourceDigest)
            options.sourceDigest->add(
                std::as_bytes(std::span(buffer.get(), static_cast<std::size_t>(got))));
        offset += got;
        chunkWritten(options);
    }
    return 0;
}

int copySpanAtOnce(int in, int out, off_t& offset, off_t end, const CopyOptions& options) {
    if (options.data == DataPath::Automatic && !options.sourceDigest)
        if (const int e = copyByKernel(in, out, offset, end, options))
            return e;
    return copyByReadWrite(in, out, offset, end, options);
}

// A large copy's data goes to the write-back in pieces as it is written, so
// the disk starts on it long before the copy ends.
int copySpan(int in, int out, off_t& offset, off_t end, const CopyOptions& options) {
    const auto piece = static_cast<off_t>(options.writeBackPieceBytes);
    if (!options.writeBack || piece <= 0)
        return copySpanAtOnce(in, out, offset, end, options);
    while (end - offset > piece) {
        const off_t from = offset;
        if (const int e = copySpanAtOnce(in, out, offset, from + piece, options))
            return e;
        if (offset < from + piece)
            return 0; // the source ended: the caller tells
        options.writeBack->add(out, from, piece);
    }
    return copySpanAtOnce(in, out, offset, end, options); // the rest with the whole copy
}

void addZeros(const CopyOptions& options, off_t count) {
    if (options.sourceDigest)
        options.sourceDigest->addZeros(static_cast<std::uint64_t>(count));
}

struct Span {
    off_t begin;
    off_t end;
};

// A file that FAT through FUSE lets grow only by writing to its end.
bool refusesToGrow(int e) {
    return isOneOf(e, {EPERM, EOPNOTSUPP, ENOTSUP, EINVAL});
}

int writeZeros(int out, off_t from, off_t to) {
    const auto bufferBytes = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(to - from), std::size_t{1} << 20));
    const std::vector<char> zeros(bufferBytes);
    for (off_t at = from; at < to;) {
        const auto now = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(to - at), bufferBytes));
        if (const int e = writeAllAt(out, {zeros.data(), now}, at))
            return e;
        at += static_cast<off_t>(now);
    }
    return 0;
}

// Makes `out`, now `length` bytes long, `size` bytes long: with a hole where
// the file system can hold one, else with zeros written.
int growTo(int out, off_t length, off_t size) {
    if (::ftruncate(out, size) == 0)
        return 0;
    if (!refusesToGrow(errno))
        return errno;
    return writeZeros(out, length, size);
}

#if defined(SEEK_DATA) && defined(SEEK_HOLE)
// Where the next data or hole begins at or after `offset`, or -1 and errno.
off_t seekData(int in, off_t offset) {
    return ::lseek(in, offset, SEEK_DATA);
}
off_t seekHole(int in, off_t offset) {
    return ::lseek(in, offset, SEEK_HOLE);
}
#else
// No holes to be found: refused, so all of the file counts as data.
off_t seekData(int, off_t) {
    errno = EINVAL;
    return -1;
}
off_t seekHole(int, off_t) {
    errno = EINVAL;
    return -1;
}
#endif

// The next stretch of data in `in` from `offset` on, cut at `end`; an empty
// span when only a hole is left.
int nextData(int in, off_t offset, off_t end, Span& span) {
    span = {offset, end};
    const off_t data = seekData(in, offset);
    if (data < 0 && errno == ENXIO) {
        span = {end, end};
        return 0;
    }
    if (data < 0)
        return cannotFindHoles(errno) ? 0 : errno;
    const off_t hole = seekHole(in, data);
    if (hole < 0)
        return cannotFindHoles(errno) ? 0 : errno;
    span = {std::min(data, end), std::min(hole, end)};
    return 0;
}

// The copy is of the size read when it began; a source that no longer
// reaches it was cut short meanwhile, and a short or padded copy would pass
// for a whole one.
int sourceChanged() {
    return static_cast<int>(sourceChangedError());
}

// A cut inside a hole reads like the hole itself: only the size tells.
int checkStillReaches(int in, off_t size) {
    struct stat now {};
    if (::fstat(in, &now) != 0)
        return errno;
    return now.st_size < size ? sourceChanged() : 0;
}

// Copies the first `size` bytes of `in`, the size it had when the copy began,
// so a file that grows meanwhile is not chased; one that ends sooner fails.
// Holes are skipped, so a sparse file stays sparse where the target file
// system can hold holes (copy_file_range alone keeps them on some file
// systems only). A file that reports no size (files under /proc) is read to
// its end.
int copyData(int in, int out, const struct stat& source, const CopyOptions& options) {
    const off_t size = source.st_size;
    if (size == 0) {
        off_t offset = 0;
        return copySpan(in, out, offset, std::numeric_limits<off_t>::max(), options);
    }
    // As many blocks as bytes: hardly ever a hole, so none is looked for (two
    // lseeks a file). One there all the same is copied as zeros, not sparse.
    // All of it read as data, a source cut short shows as a short read.
    if (static_cast<std::uint64_t>(source.st_blocks) * 512 >= static_cast<std::uint64_t>(size)) {
        off_t at = 0;
        if (const int e = copySpan(in, out, at, size, options))
            return e;
        return at < size ? sourceChanged() : 0;
    }
    off_t length = 0; // of the copy so far
    bool holeSkipped = false;
    for (off_t offset = 0; offset < size;) {
        Span span{};
        if (const int e = nextData(in, offset, size, span))
            return e;
        if (span.begin == span.end)
            break;
        if (span.begin > length) {
            holeSkipped = true;
            if (const int e = growTo(out, length, span.begin))
                return e;
            addZeros(options, span.begin - length);
        }
        off_t at = span.begin;
        if (const int e = copySpan(in, out, at, span.end, options))
            return e;
        if (at < span.end)
            return sourceChanged();
        length = offset = span.end;
    }
    if (holeSkipped || length < size) // a hole inside, or at the end
        if (const int e = checkStillReaches(in, size))
            return e;
    if (length >= size)
        return 0;
    addZeros(options, size - length);
    return growTo(out, length, size);
}

int keepMetadata(int out, const struct stat& source) {
    if (::fchmod(out, source.st_mode & 07777) != 0 && !cannotHoldMetadata(errno))
        return errno;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out, times) != 0 && !cannotHoldMetadata(errno))
        return errno;
    return 0;
}

} // namespace

int fill(int in, int out, const struct stat& source, const CopyOptions& options) {
    if (const int e = copyData(in, out, source, options))
        return e;
    return keepMetadata(out, source);
}

} // namespace fennotra::fs::posix::detail
