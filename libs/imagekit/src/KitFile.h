// Reading the whole of a file the kit was asked to open, through the platform's regular-file open,
// so that a FIFO, a device, a socket or a folder fails at once instead of blocking or streaming.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "windef.h"

namespace zp::ik {

// IK_OK with the file's bytes; IK_ERR_FILE when it is missing, unreadable or not a regular file
// (the thread's last error says which, as zp::OpenRegularFileForRead set it); IK_ERR_TOO_LARGE
// when it holds more than maxBytes.
int ReadKitFile(LPCWSTR path, std::vector<std::uint8_t>& out, std::size_t maxBytes);

}  // namespace zp::ik
