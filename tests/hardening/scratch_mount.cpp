/*
 * Makes small file systems for tests by calling mount directly or by running the system's own
 * tools in child processes. The FAT and exFAT factories go through the same steps: check for root,
 * make an image file, format it, mount it. A step that the machine cannot do ends in a null
 * pointer with the reason in whyNot, so that a test can skip, while an image file that cannot be
 * made throws. The object returned owns the mount, and its destructor undoes it.
 */
#include "tests/hardening/scratch_mount.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fennotra::testing {

namespace {

// Runs a program with its output discarded; its exit status, or -1.
int runQuietly(std::vector<std::string> args) {
    // The pointers lead into the strings of args, which the by-value parameter keeps alive until
    // execvp has read them.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    // The child leaves through _exit, so it neither flushes the parent's buffered output a second
    // time nor runs its exit handlers. A program that is not found gives 127, which callers see as
    // a failure like any other nonzero status.
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs a program; its standard output, or nothing when it fails.
std::optional<std::string> runForOutput(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe[2];
    // Close-on-exec drops both original ends in the program; only the copy that dup2 makes as its
    // standard output stays open.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(pipe[1], STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    // Reads to the end before waiting, since a program that fills the pipe would otherwise block
    // for good. The end comes only once the parent's own write end is closed too.
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// ftruncate sets the length without writing data, so the image takes up little space until it is
// used.
void makeImage(const std::filesystem::path& image, std::size_t bytes) {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0)
        throw std::runtime_error("cannot make the image " + image.string());
    ::close(fd);
}

// The root of a mounted file system has a different device number from the folder above it. False
// also when either cannot be read.
bool isMountPoint(const std::filesystem::path& folder) {
    struct stat inside {
    }, parent{};
    return ::stat(folder.c_str(), &inside) == 0 &&
           ::stat(folder.parent_path().c_str(), &parent) == 0 && inside.st_dev != parent.st_dev;
}

} // namespace

// The unmount comes first, because a loop device stays in use while its file system is mounted.
ScratchMount::~ScratchMount() {
    // A lazy unmount still detaches it when something holds it open.
    if (::umount2(path_.c_str(), 0) != 0)
        ::umount2(path_.c_str(), MNT_DETACH);
    // Busy for a moment while the FUSE daemon exits: the kernel then lets go
    // of it by itself once the daemon has closed it.
    if (!loop_.empty())
        runQuietly({"losetup", "-d", loop_});
}

std::unique_ptr<ScratchMount> ScratchMount::tmpfs(const std::filesystem::path& at,
                                                  std::size_t bytes, std::string& whyNot) {
    // Small pages whatever the system's default, so that space is counted
    // by the page as the tests expect.
    const std::string options = "size=" + std::to_string(bytes) + ",huge=never";
    if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        whyNot = std::string("cannot mount a tmpfs here (root needed): ") + std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<ScratchMount>(new ScratchMount(at, "tmpfs"));
}

std::unique_ptr<ScratchMount> ScratchMount::fat(const std::filesystem::path& image,
                                                const std::filesystem::path& at, std::size_t bytes,
                                                std::string& whyNot) {
    if (::geteuid() != 0) {
        whyNot = "mounting a FAT image needs root";
        return nullptr;
    }
    makeImage(image, bytes);
    if (runQuietly({"mkfs.vfat", image.string()}) != 0) {
        whyNot = "mkfs.vfat (dosfstools) is missing";
        return nullptr;
    }
    // With "-o loop" mount sets up the loop device itself and the unmount frees it, so no device
    // name is handed to the object.
    if (runQuietly({"mount", "-t", "vfat", "-o", "loop", image.string(), at.string()}) == 0)
        return std::unique_ptr<ScratchMount>(new ScratchMount(at, "vfat"));
    // Exit status 0 is not enough here: the folder must also have become a mount point.
    if (runQuietly({"fusefat", "-o", "rw+", image.string(), at.string()}) == 0 && isMountPoint(at))
        return std::unique_ptr<ScratchMount>(new ScratchMount(at, "fusefat"));
    whyNot = "neither the kernel's vfat (with a loop device) nor fusefat (with /dev/fuse) "
             "can mount a FAT image here";
    return nullptr;
}

std::unique_ptr<ScratchMount> ScratchMount::exfat(const std::filesystem::path& image,
                                                  const std::filesystem::path& at,
                                                  std::size_t bytes, std::string& whyNot) {
    if (::geteuid() != 0) {
        whyNot = "mounting an exFAT image needs root";
        return nullptr;
    }
    makeImage(image, bytes);
    if (runQuietly({"mkfs.exfat", image.string()}) != 0) {
        whyNot = "mkfs.exfat (exfatprogs) is missing";
        return nullptr;
    }
    // Picks a free loop device, attaches the image and prints the device's name. From here on each
    // way out must detach it or pass it on.
    auto loop = runForOutput({"losetup", "--find", "--show", image.string()});
    if (!loop || loop->empty()) {
        whyNot = "no loop device for the exFAT image";
        return nullptr;
    }
    // Cuts the newline: in "/dev/loop3\n" the last other character is at 9, so erasing starts at
    // 10. With newlines alone, npos + 1 wraps to 0 and everything goes.
    loop->erase(loop->find_last_not_of('\n') + 1);
    if (runQuietly({"mount.exfat-fuse", *loop, at.string()}) == 0 && isMountPoint(at))
        return std::unique_ptr<ScratchMount>(new ScratchMount(at, "exfat-fuse", *loop));
    // No object exists to detach the device in its destructor, so it is done here.
    runQuietly({"losetup", "-d", *loop});
    whyNot = "exfat-fuse (with /dev/fuse) cannot mount an exFAT image here";
    return nullptr;
}

std::size_t usedBytes(const std::filesystem::path& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0)
        throw std::runtime_error("statvfs failed");
    // Both block counts are in units of f_frsize: 256 blocks with 200 free at 4096 bytes make 56 *
    // 4096 = 229,376 bytes.
    return static_cast<std::size_t>(st.f_blocks - st.f_bfree) * st.f_frsize;
}

} // namespace fennotra::testing
