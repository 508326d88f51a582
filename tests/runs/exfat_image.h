// An exFAT image mounted through FUSE for one test, as a memory card is on
// Linux without the kernel's driver: names compared without case through the
// card's upcase table, each spelling of a name with an inode number of its
// own, and a folder that lists its names in the order they were made.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace fennotra::testing {

class ExfatImage {
public:
    ~ExfatImage();
    ExfatImage(const ExfatImage&) = delete;
    ExfatImage& operator=(const ExfatImage&) = delete;

    // `bytes` of exFAT in `image` (exfatprogs), mounted at `at` (exfat-fuse,
    // on a loop device: as root it takes block devices only). Nothing, with
    // the reason in `whyNot`, where that cannot be done.
    static std::unique_ptr<ExfatImage> mount(const std::filesystem::path& image,
                                             const std::filesystem::path& at, std::size_t bytes,
                                             std::string& whyNot);

    const std::filesystem::path& path() const { return at_; }

private:
    ExfatImage(std::filesystem::path at, std::string device)
        : at_(std::move(at)), device_(std::move(device)) {}

    std::filesystem::path at_;
    std::string device_;
};

} // namespace fennotra::testing
