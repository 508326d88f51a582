// The system's codes that tests expect from a refused copy, delete or save.
#pragma once

#include <cstdint>

#ifndef _WIN32
#include <cerrno>
#endif

namespace fennotra::testing {

#ifdef _WIN32
inline constexpr std::uint32_t kFileExistsError = 80;  // ERROR_FILE_EXISTS
inline constexpr std::uint32_t kAccessDeniedError = 5; // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kUnreadableError = 23;  // ERROR_CRC: the medium gave no data
#else
inline constexpr std::uint32_t kFileExistsError = EEXIST;
inline constexpr std::uint32_t kAccessDeniedError = EACCES;
inline constexpr std::uint32_t kUnreadableError = EIO;
#endif

} // namespace fennotra::testing
