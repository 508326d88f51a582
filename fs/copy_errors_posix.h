// The POSIX copy's named sets of error codes, and the outcome of one of its
// steps. Internal to the copy's sources.
#pragma once

#include <algorithm>
#include <cerrno>
#include <initializer_list>

namespace fennotra::fs::posix::detail {

inline bool isOneOf(int e, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), e) != codes.end();
}

// The file system cannot hold these bits or times (vfat without "quiet", for
// example, or a FUSE file system that leaves them out and answers ENOSYS).
// The picture matters more than its metadata, so the copy goes on.
inline bool cannotHoldMetadata(int e) {
    return isOneOf(e, {EPERM, EOPNOTSUPP, ENOTSUP, ENOSYS});
}

// copy_file_range refused by the kernel or file system rather than failed:
// the same bytes can still go by read and write.
inline bool refusesFastCopy(int e) {
    return isOneOf(e, {EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, ENOTSUP, EPERM, EBADF});
}

// SEEK_DATA and SEEK_HOLE unknown to the file system: all of the file counts as data.
inline bool cannotFindHoles(int e) {
    return isOneOf(e, {EINVAL, ENOTSUP, EOPNOTSUPP, ENOSYS});
}

inline bool lacksTmpFile(int e) {
    return isOneOf(e, {EOPNOTSUPP, ENOTSUP, EISDIR, EINVAL, ENOENT});
}
inline bool lacksHardLinks(int e) {
    return isOneOf(e, {EPERM, EOPNOTSUPP, ENOTSUP, ENOSYS});
}
inline bool lacksNoReplaceRename(int e) {
    return isOneOf(e, {EINVAL, ENOSYS, EOPNOTSUPP, ENOTSUP});
}

// The outcome of one step: done, failed with an errno, or lacking: the file
// system does not support the method (also with an errno), so the next may be tried.
struct Step {
    int error = 0;
    bool unsupported = false;

    static Step done() { return {}; }
    static Step failed(int e) { return {e, false}; }
    static Step lacking(int e) { return {e, true}; }
};

} // namespace fennotra::fs::posix::detail
