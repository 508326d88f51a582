/*
 * Builds an exFAT file system in an image file and mounts it by running command-line tools,
 * handing back an object whose destructor undoes the mount. The steps depend on each other: the
 * image is sized and formatted, then tied to a loop device, then mounted. A step that fails gives
 * null and a reason, so a caller can skip its test.
 */
#include "tests/runs/exfat_image.h"

#include <array>
#include <cstdio>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fennotra::testing {

namespace {

// The command's first line of output and whether it succeeded.
bool run(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    std::array<char, 256> line{};
    if (std::fgets(line.data(), line.size(), pipe) && output) {
        *output = line.data();
        while (!output->empty() && output->back() == '\n')
            output->pop_back();
    }
    // Reads the output to its end: closing the pipe early could kill a command still writing, and
    // its status would then count as a failure.
    while (std::fgets(line.data(), line.size(), pipe)) {
    }
    return ::pclose(pipe) == 0;
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'"; // the test's own folders hold no quote
}

} // namespace

ExfatImage::~ExfatImage() {
    // A plain unmount fails while something still uses the mount; the lazy one takes it out of the
    // tree at once.
    if (::umount2(at_.c_str(), 0) != 0)
        ::umount2(at_.c_str(), MNT_DETACH);
    run("losetup -d " + device_);
}

std::unique_ptr<ExfatImage> ExfatImage::mount(const std::filesystem::path& image,
                                              const std::filesystem::path& at, std::size_t bytes,
                                              std::string& whyNot) {
    if (::geteuid() != 0) {
        whyNot = "mounting an exFAT image needs root";
        return nullptr;
    }
    if (!run("truncate -s " + std::to_string(bytes) + " " + quoted(image)) ||
        !run("mkfs.exfat " + quoted(image))) {
        whyNot = "mkfs.exfat (exfatprogs) cannot make an image here";
        return nullptr;
    }
    std::string device;
    // The tool prints the device it picked, and run strips the newline: "/dev/loop0\n" becomes
    // "/dev/loop0".
    if (!run("losetup -f --show " + quoted(image), &device) || device.empty()) {
        whyNot = "no loop device for the exFAT image";
        return nullptr;
    }
    struct stat inside {
    }, parent{};
    // A folder on the same device as its parent is no mount point, whatever the command's status
    // said.
    if (!run("mount.exfat-fuse " + device + " " + quoted(at)) || ::stat(at.c_str(), &inside) != 0 ||
        ::stat(at.parent_path().c_str(), &parent) != 0 || inside.st_dev == parent.st_dev) {
        run("losetup -d " + device);
        whyNot = "exfat-fuse (with /dev/fuse) cannot mount the exFAT image";
        return nullptr;
    }
    return std::unique_ptr<ExfatImage>(new ExfatImage(at, device));
}

} // namespace fennotra::testing
