// A temporary folder for a test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace fennotra::testing {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // `relative` is UTF-8 (on Windows a narrow path would be read in the ANSI code page).
    std::filesystem::path path(std::string_view relative) const {
        return root_ / std::filesystem::path(std::u8string(relative.begin(), relative.end()));
    }

    // Creates parent folders as needed.
    std::filesystem::path write(std::string_view relative, std::string_view bytes) const;
    std::filesystem::path mkdir(std::string_view relative) const;

private:
    std::filesystem::path root_;
};

std::string readBytes(const std::filesystem::path& file);

// Whether `file` holds exactly `bytes`; a mismatch names the first differing
// offset instead of printing megabytes.
::testing::AssertionResult fileHolds(const std::filesystem::path& file, const std::string& bytes);

// UTF-16 form of a filesystem path, as entries carry it.
std::u16string u16(const std::filesystem::path& path);
std::u16string u16(std::string_view utf8);

} // namespace fennotra::testing
