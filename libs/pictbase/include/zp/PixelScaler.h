// Scaling of 24-bit BGR or 32-bit BGRA pixel blocks, shared by the picture class and the imaging kit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windef.h"

namespace zp::pict {

enum class ScaleFilter {
    Nearest,   // fastest: each target pixel takes the source pixel under its centre
    Bilinear,  // weighted 2x2 neighbours; fine for enlarging, aliases when shrinking a lot
    Smooth,    // shrinking: 2x2 box pyramid then exact area averaging; enlarging: bilinear
};

// A block of pixels in memory: rows of width * channels bytes, stride bytes apart.
struct PixelBlock {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    int channels = 4;  // 3 (BGR) or 4 (BGRA)
};

// Scales the part srcRect of src (clipped to src) into the whole of dst. Both blocks must have the
// same channel count. Returns false (dst untouched) for an empty or mismatched argument.
ZP_EXPORT bool ScalePixels(const PixelBlock& src, const RECT& srcRect, const PixelBlock& dst, ScaleFilter filter);

}  // namespace zp::pict
