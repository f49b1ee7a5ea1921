// The decoded pixels of a picture: 32-bit BGRA (alpha 255), rows top to bottom, no padding.
#pragma once

#include <cstdint>
#include <vector>

namespace zp::pict {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // width * height; as bytes B, G, R, A

    bool Empty() const { return pixels.empty(); }
    void Clear() {
        width = height = 0;
        pixels.clear();
        pixels.shrink_to_fit();
    }
};

// True when a picture of this size may be allocated at all.
bool SizeAllowed(long long width, long long height);

inline std::uint32_t PackBgra(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}

}  // namespace zp::pict
