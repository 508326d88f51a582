// Small file systems mounted for one test (or benchmark) and unmounted on
// every way out. Needs no test framework, so the benchmarks mount alike.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace fennotra::testing {

class ScratchMount {
public:
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    // A tmpfs of `bytes` at the existing folder `at`. Nothing, with the
    // reason in `whyNot`, where this process may not mount.
    static std::unique_ptr<ScratchMount> tmpfs(const std::filesystem::path& at, std::size_t bytes,
                                               std::string& whyNot);

    // A FAT file system of `bytes` held in `image`, mounted at `at`: by the
    // kernel's vfat where it has one, else through FUSE (fusefat). Neither
    // knows hard links or anonymous files.
    static std::unique_ptr<ScratchMount> fat(const std::filesystem::path& image,
                                             const std::filesystem::path& at, std::size_t bytes,
                                             std::string& whyNot);

    // An exFAT file system of `bytes` held in `image`, mounted at `at` through
    // FUSE (exfat-fuse, on a loop device: as root it takes block devices only),
    // as a memory card is on a desktop without the kernel's exfat: no hard
    // links, no anonymous files, no rename that refuses to replace.
    static std::unique_ptr<ScratchMount> exfat(const std::filesystem::path& image,
                                               const std::filesystem::path& at, std::size_t bytes,
                                               std::string& whyNot);

    const std::filesystem::path& path() const { return path_; }
    const std::string& kind() const { return kind_; }

private:
    ScratchMount(std::filesystem::path path, std::string kind, std::string loop = {})
        : path_(std::move(path)), kind_(std::move(kind)), loop_(std::move(loop)) {}

    std::filesystem::path path_;
    std::string kind_;
    std::string loop_; // the loop device to let go of after the unmount
};

// Bytes in use on the file system that holds `folder`.
std::size_t usedBytes(const std::filesystem::path& folder);

} // namespace fennotra::testing
