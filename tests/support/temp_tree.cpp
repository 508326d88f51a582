/*
 * Gives a test its own folder on disk and the means to fill it and check it. The constructor makes
 * a new root under the system's temporary folder, write and mkdir resolve relative names against
 * that root, and the destructor deletes the tree. The free functions share no state with it:
 * fileHolds compares what readBytes loads, and u16 converts paths or UTF-8 text to UTF-16.
 */
#include "tests/support/temp_tree.h"

#include "text/utf8.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <cstdlib>
#include <sys/stat.h>
#endif

namespace fennotra::testing {

TempTree::TempTree() {
#ifdef _WIN32
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0;; ++i) {
        auto candidate = base / ("fennotra-test-" + std::to_string(std::rand()) + std::to_string(i));
        // create_directory returns false for a folder that already exists, so a name in use leads
        // to another try instead of a shared root.
        if (std::filesystem::create_directory(candidate)) {
            root_ = candidate;
            break;
        }
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "fennotra-test-XXXXXX").string();
    // mkdtemp overwrites the X's in this buffer, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // Cases that run as an unprivileged user must be able to reach the tree.
    ::chmod(root_.c_str(), 0755);
#endif
}

TempTree::~TempTree() {
    std::error_code ec;
    // Restore write bits so that protected fixtures can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links are skipped because permissions would follow them and change a target that may lie
        // outside the tree. A folder gets its bits before increment opens it, so one stripped of
        // read permission can still be entered.
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempTree::write(std::string_view relative, std::string_view bytes) const {
    auto file = path(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write fixture " + file.string());
    return file;
}

std::filesystem::path TempTree::mkdir(std::string_view relative) const {
    auto folder = path(relative);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

::testing::AssertionResult fileHolds(const std::filesystem::path& file, const std::string& bytes) {
    const std::string held = readBytes(file);
    if (held == bytes)
        return ::testing::AssertionSuccess();
    // The four-iterator form stops at the shorter end: "abc" against "abcd" reports offset 3.
    const auto differ = std::mismatch(held.begin(), held.end(), bytes.begin(), bytes.end());
    return ::testing::AssertionFailure()
           << file << " holds " << held.size() << " bytes, expected " << bytes.size()
           << ", first difference at " << (differ.first - held.begin());
}

std::u16string u16(const std::filesystem::path& path) {
#ifdef _WIN32
    return path.u16string();
#else
    return text::fromUtf8(path.string());
#endif
}

std::u16string u16(std::string_view utf8) { return text::fromUtf8(utf8); }

} // namespace fennotra::testing
