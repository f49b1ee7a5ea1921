// Reader for BMP images: a .bmp file (with its 14-byte file header) or a bitmap resource
// (starting at the info header). 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed, bit fields,
// RLE8 and RLE4. Truncated or absurd headers are refused before any pixel memory is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp::gdi {

struct BmpImage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool hasAlpha = false;               // the file carried a meaningful alpha channel
    bool alphaFromMask = false;          // ... named by an alpha mask in its header (not only a
                                         // reserved fourth byte that happens to be set)
    std::vector<std::uint32_t> pixels;   // width * height, top row first, 0xAARRGGBB
};

enum class BmpResult { Ok, Truncated, BadHeader, Unsupported, TooLarge, OutOfMemory };

inline constexpr int kBmpMaxSide = 16384;
inline constexpr std::uint64_t kBmpMaxPixels = 100'000'000;

BmpResult ReadBmp(const void* data, std::size_t size, BmpImage& out);

}  // namespace zp::gdi
