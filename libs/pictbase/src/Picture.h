// The decoded pixels of a picture: 32-bit BGRA premultiplied by alpha (the colours are the picture
// composed over black, the alpha its coverage: 255 everywhere for an opaque picture), rows top to
// bottom, no padding.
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

// A straight (not premultiplied) BGRA pixel premultiplied by its alpha, which it keeps.
inline std::uint32_t Premultiply(std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    if (a == 255) return p;
    auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
}

// True when some pixel is not fully opaque.
bool HasTransparency(const Picture& pic);

}  // namespace zp::pict
