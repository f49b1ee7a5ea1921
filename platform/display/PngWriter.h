// Writes 0xAARRGGBB pixels as an 8-bit RGB PNG with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zp::display {

bool WritePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height);

}  // namespace zp::display
