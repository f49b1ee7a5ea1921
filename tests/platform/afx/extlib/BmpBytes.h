// A bottom-up 24-bit bitmap resource (info header and pixel rows, no file header) made in code.
#pragma once

#include <cstdint>
#include <vector>

namespace afxtest {

// pixels: width * height 0x00RRGGBB values, top row first.
inline std::vector<std::uint8_t> MakeBitmapResource(int width, int height, const std::vector<std::uint32_t>& pixels)
{
    auto put32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    };
    auto put16 = [](std::vector<std::uint8_t>& v, std::uint16_t x) {
        v.push_back(static_cast<std::uint8_t>(x));
        v.push_back(static_cast<std::uint8_t>(x >> 8));
    };
    const int stride = (width * 3 + 3) & ~3;
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // BI_RGB
    put32(out, static_cast<std::uint32_t>(stride * height));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int row = height - 1; row >= 0; --row) {
        int written = 0;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = pixels[static_cast<std::size_t>(row * width + x)];
            out.push_back(static_cast<std::uint8_t>(p));        // blue
            out.push_back(static_cast<std::uint8_t>(p >> 8));   // green
            out.push_back(static_cast<std::uint8_t>(p >> 16));  // red
            written += 3;
        }
        for (; written < stride; ++written)
            out.push_back(0);
    }
    return out;
}

}  // namespace afxtest
