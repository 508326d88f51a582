// Fixtures the POSIX file-operation tests share.
#pragma once

#include "tests/support/folder_names.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__)
#define FENNOTRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FENNOTRA_ADDRESS_SANITIZER 1
#endif
#endif

namespace fennotra::testing {

// AddressSanitizer reserves terabytes of address space, so no limit can be
// set on it there.
#ifdef FENNOTRA_ADDRESS_SANITIZER
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

void makeFifo(const std::filesystem::path& path);
void setMode(const std::filesystem::path& path, mode_t mode);
void setTimes(const std::filesystem::path& path, const struct timespec& modified);
struct stat statOf(const std::filesystem::path& path);

// Bytes at an offset of an existing file, written in place or read.
void writeAt(const std::filesystem::path& file, off_t at, const std::string& bytes);
std::string readAt(const std::filesystem::path& file, off_t at, std::size_t size);

// `size` bytes that differ from position to position.
std::string patternBytes(std::size_t size);

// Runs `body` in a forked child and returns its result, or -1 if it did not
// exit normally. For cases that change process-wide limits.
int runInChild(const std::function<int()>& body);

} // namespace fennotra::testing
