// Reading a whole file named by a UTF-16 path, converted to UTF-8 at the system boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "windef.h"

#ifndef ERROR_FILE_TOO_LARGE
#define ERROR_FILE_TOO_LARGE 223L
#endif

namespace zp::pict {

// Reads the whole regular file (or the one a symbolic link names); false when it is missing,
// unreadable, not a regular file or larger than maxBytes, with the last error set: the
// platform's open errors (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED for an
// unreadable file or a folder, ERROR_BAD_FILE_TYPE for a FIFO, a device or a socket),
// ERROR_INVALID_PARAMETER for a null or empty path, ERROR_FILE_TOO_LARGE, ERROR_READ_FAULT or
// ERROR_NOT_ENOUGH_MEMORY. Never blocks on a special file.
ZP_EXPORT bool ReadFileBytes(LPCWSTR path, std::vector<std::uint8_t>& out, std::size_t maxBytes);

}  // namespace zp::pict
