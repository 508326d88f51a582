// The pieces of the POSIX copy (copy_posix.cpp puts them together in one
// sequence): the data (copy_data_posix.cpp), and the temporary it goes to and
// its publishing (copy_temporary_posix.cpp). Internal to the copy's sources.
#pragma once

#include "fs/copy_errors_posix.h"
#include "fs/posix_copy_strategy.h"
#include "fs/posix_internal.h"
#include "fs/temporary_journal.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fennotra::fs::posix::detail {

// Data, then permission bits (a read-only mode does not stop an open
// descriptor), then times, which nothing after them changes. `source` was
// read before the data, so size and time belong to the same moment.
int fill(int in, int out, const struct stat& source, const CopyOptions& options);

// A name this copy created in the target folder; removed again unless kept.
// It is only removed while it still is the file we made.
class CreatedName {
public:
    CreatedName() = default;
    CreatedName(const CreatedName&) = delete;
    CreatedName& operator=(const CreatedName&) = delete;
    ~CreatedName() { remove(); }

    // 0, or the errno when the file cannot be told apart from another later.
    int arm(int folder, std::string name, int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return errno;
        folder_ = folder;
        name_ = std::move(name);
        device_ = st.st_dev;
        inode_ = st.st_ino;
        armed_ = true;
        return 0;
    }
    void keep() { armed_ = false; }
    const std::string& name() const { return name_; }
    FileIdentity identity() const {
        return {static_cast<std::uint64_t>(device_), static_cast<std::uint64_t>(inode_)};
    }

private:
    void remove() {
        if (!armed_)
            return;
        const int saved = errno;
        struct stat st {};
        if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == device_ && st.st_ino == inode_)
            ::unlinkat(folder_, name_.c_str(), 0);
        errno = saved;
    }

    int folder_ = -1;
    std::string name_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool armed_ = false;
};

// The one file the copy's data goes to. `file` stays open until the copy is
// published or given up: an anonymous file is linked in by it. Members are
// destroyed in reverse order: the hidden name goes first, the journal's record
// of it last. An anonymous file leaves nothing after a kill and gets no record.
struct Temporary {
    std::unique_ptr<journal::Record> record; // none for an anonymous file, or without a journal
    Fd file;
    CreatedName hidden; // not armed for an anonymous file
    bool anonymous = false;
};


Step createTemporary(int folder, const std::string& folderPath, const std::string& name,
                     Publish wanted, Temporary& temporary);

// Some file systems (NFS, FUSE) report the data's last write errors only at
// close(). Closing a second descriptor of the same open file reports them
// too, without letting go of the temporary before it is published.
int closeAfterWriting(Fd& file);

// Gives the complete temporary the destination name, never replacing one.
Step publishTemporary(Temporary& temporary, int folder, const std::string& name, Publish wanted);

} // namespace fennotra::fs::posix::detail
