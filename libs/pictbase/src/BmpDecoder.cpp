// Windows bitmap files: core and info headers (up to version 5), 1, 4, 8, 16, 24 and 32 bits per
// pixel, uncompressed or with bit-field masks, bottom-up or top-down. Every size and offset is
// checked against the file before any pixel is read.
#include <algorithm>
#include <bit>

#include "Decoders.h"

namespace zp::pict {
namespace {

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

// Extracts one channel selected by a mask and widens it to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::min(8, std::popcount(m >> shift));
        }
    }
    std::uint8_t Get(std::uint32_t v) const {
        if (!mask) return 0;
        std::uint32_t c = (v & mask) >> shift;
        const int all = std::popcount(mask >> shift);
        if (all > 8) c >>= all - 8;
        if (bits == 8) return static_cast<std::uint8_t>(c);
        const std::uint32_t max = (1u << bits) - 1;
        return static_cast<std::uint8_t>((c * 255 + max / 2) / max);
    }
};

}  // namespace

bool DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& out) {
    out.Clear();
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
    const std::uint32_t offBits = Le32(data + 10);
    const std::uint8_t* ih = data + 14;
    const std::uint32_t headerSize = Le32(ih);
    if (headerSize < 12 || 14 + static_cast<std::size_t>(headerSize) > size) return false;

    long long width = 0, height = 0;
    int bpp = 0;
    std::uint32_t compression = kBiRgb, colorsUsed = 0;
    std::size_t paletteAt = 14 + headerSize;
    int paletteEntrySize = 4;
    std::uint32_t masks[3] = {0, 0, 0};
    if (headerSize == 12) {
        width = Le16(ih + 4);
        height = static_cast<std::int16_t>(Le16(ih + 6));
        bpp = static_cast<int>(Le16(ih + 10));
        paletteEntrySize = 3;
    } else {
        if (headerSize < 40) return false;
        width = static_cast<std::int32_t>(Le32(ih + 4));
        height = static_cast<std::int32_t>(Le32(ih + 8));
        bpp = static_cast<int>(Le16(ih + 14));
        compression = Le32(ih + 16);
        colorsUsed = Le32(ih + 32);
        if (compression == kBiBitfields) {
            const std::uint8_t* m = ih + 40;
            if (headerSize == 40) {
                if (14 + 40 + 12 > size) return false;
                paletteAt += 12;
            } else if (headerSize < 52) {
                return false;
            }
            masks[0] = Le32(m);
            masks[1] = Le32(m + 4);
            masks[2] = Le32(m + 8);
        }
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || !SizeAllowed(width, height)) return false;
    if (compression == kBiBitfields) {
        if (bpp != 16 && bpp != 32) return false;
    } else if (compression != kBiRgb) {
        return false;  // run-length and embedded JPEG/PNG bitmaps are not read
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    if (compression == kBiRgb && bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (compression == kBiRgb && bpp == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }

    // Palette.
    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        std::size_t count = colorsUsed ? colorsUsed : (1u << bpp);
        if (count > 256) return false;
        if (paletteAt + count * paletteEntrySize > size) return false;
        palette.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = data + paletteAt + i * paletteEntrySize;
            palette[i] = PackBgra(e[2], e[1], e[0]);
        }
    }

    const std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    if (offBits >= size || stride * static_cast<std::size_t>(height) > size - offBits) return false;

    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
    const Channel r(masks[0]), g(masks[1]), b(masks[2]);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* row = data + offBits + stride * (topDown ? y : out.height - 1 - y);
        std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
        for (int x = 0; x < out.width; ++x) {
            std::uint32_t v = 0;
            switch (bpp) {
            case 1: v = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
            case 4: v = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF; break;
            case 8: v = row[x]; break;
            case 16: v = Le16(row + 2 * x); break;
            case 24: dst[x] = PackBgra(row[3 * x + 2], row[3 * x + 1], row[3 * x]); continue;
            case 32: v = Le32(row + 4 * x); break;
            }
            if (bpp <= 8)
                dst[x] = v < palette.size() ? palette[v] : 0xFF000000u;
            else
                dst[x] = PackBgra(r.Get(v), g.Get(v), b.Get(v));
        }
    }
    return true;
}

}  // namespace zp::pict
