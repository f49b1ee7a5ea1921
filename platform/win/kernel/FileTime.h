// Conversions between FILETIME and Unix time shared by the time, file and run-time functions.
#pragma once

#include <cstdint>
#include "windef.h"

namespace zp::kernel {

FILETIME ToFileTime(std::uint64_t ticks);
std::uint64_t FromFileTime(const FILETIME& ft);
FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);
std::int64_t UnixFromFileTime(const FILETIME& ft);
std::uint64_t MillisecondsSinceBoot();

}  // namespace zp::kernel
