// Reading a whole file named by a UTF-16 path, converted to UTF-8 at the system boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "windef.h"

namespace zp::pict {

// Reads the whole regular file; false when it is missing, unreadable, not a regular file or
// larger than maxBytes.
ZP_EXPORT bool ReadFileBytes(LPCWSTR path, std::vector<std::uint8_t>& out, std::size_t maxBytes);

}  // namespace zp::pict
