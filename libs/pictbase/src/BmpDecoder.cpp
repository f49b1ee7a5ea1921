// Windows bitmap files through the platform's one BMP reader (the same that loads bitmap
// resources): every depth, bit fields, RLE8 and RLE4. Here its pixels become a Picture; a
// bitmap whose header names an alpha mask is premultiplied by it, as a PNG's transparency is,
// while the reserved fourth byte of a plain 32-bit bitmap is ignored, as the system's own
// drawing of such a bitmap ignores it.
#include <cstdlib>

#include "Decoders.h"
#include "zp/BmpReader.h"

namespace zp::pict {

DecodeStatus BmpStatus(gdi::BmpResult result) {
    switch (result) {
    case gdi::BmpResult::Ok: return DecodeStatus::Ok;
    case gdi::BmpResult::TooLarge:
    case gdi::BmpResult::OutOfMemory: return DecodeStatus::TooLarge;
    case gdi::BmpResult::Unsupported: return DecodeStatus::Unsupported;
    case gdi::BmpResult::Truncated:
    case gdi::BmpResult::BadHeader: break;
    }
    return DecodeStatus::Damaged;
}

DecodeStatus DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& out) {
    out.Clear();
    // A photo file always has its file header; a bare info header is a resource, not a file.
    if (!data || size < 2 || data[0] != 'B' || data[1] != 'M') return DecodeStatus::Damaged;
    // The size from the info header first, so that a bitmap too large is told from a cut one.
    if (size >= 26) {
        auto u32 = [data](std::size_t at) {
            return data[at] | (std::uint32_t(data[at + 1]) << 8) | (std::uint32_t(data[at + 2]) << 16) |
                   (std::uint32_t(data[at + 3]) << 24);
        };
        const std::uint32_t header = u32(14);
        long long width = 0, height = 0;
        if (header == 12) {
            width = data[18] | (data[19] << 8);
            height = data[20] | (data[21] << 8);
        } else if (header >= 40) {
            width = static_cast<std::int32_t>(u32(18));
            height = std::llabs(static_cast<std::int32_t>(u32(22)));
        }
        if (width > 0 && height > 0 && !SizeAllowed(width, height)) return DecodeStatus::TooLarge;
    }
    gdi::BmpImage image;
    const DecodeStatus status = BmpStatus(gdi::ReadBmp(data, size, image));
    if (status != DecodeStatus::Ok) return status;
    if (!SizeAllowed(image.width, image.height)) return DecodeStatus::TooLarge;
    out.width = image.width;
    out.height = image.height;
    out.pixels = std::move(image.pixels);
    if (image.alphaFromMask) {
        for (std::uint32_t& p : out.pixels) p = Premultiply(p);
    } else {
        for (std::uint32_t& p : out.pixels) p |= 0xFF000000u;
    }
    return DecodeStatus::Ok;
}

}  // namespace zp::pict
