// Icon and cursor files: a directory of images, each a PNG file or a bitmap without its file
// header whose height counts the colour rows and the AND mask's rows together. The largest image
// is shown (the most pixels, then the most bits per pixel). A bitmap entry of any depth goes
// through the platform's one BMP reader with its height halved; its alpha channel, where it has
// one, or else its AND mask (a set bit is a transparent pixel) makes the transparency, premultiplied
// as for every other format.
#include <cstring>

#include "Decoders.h"
#include "zp/BmpReader.h"

namespace zp::pict {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint32_t U32BigEndian(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct Entry {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool png = false;
    long long width = 0, height = 0;
    int bits = 0;
};

// The entry's real size and depth from its own header; false when it has none that can be read.
bool Describe(Entry& e) {
    if (e.size >= 24 && std::memcmp(e.data, kPngSignature, 8) == 0) {
        e.png = true;
        e.width = U32BigEndian(e.data + 16);
        e.height = U32BigEndian(e.data + 20);
        e.bits = 32;
        return true;
    }
    if (e.size < 40 || U32(e.data) < 40) return false;
    const auto width = static_cast<std::int32_t>(U32(e.data + 4));
    const auto height = static_cast<std::int32_t>(U32(e.data + 8));
    if (width <= 0 || height <= 0 || height % 2 != 0) return false;
    e.width = width;
    e.height = height / 2;
    e.bits = U16(e.data + 14);
    return true;
}

std::size_t Stride(long long width, int bits) { return static_cast<std::size_t>((width * bits + 31) / 32 * 4); }

DecodeStatus DecodeBitmapEntry(const Entry& e, Picture& out) {
    if (!SizeAllowed(e.width, e.height)) return DecodeStatus::TooLarge;
    // The colour rows alone, as a bitmap resource the reader knows.
    std::vector<std::uint8_t> dib(e.data, e.data + e.size);
    const auto half = static_cast<std::uint32_t>(e.height);
    for (int k = 0; k < 4; ++k) dib[8 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(half >> (8 * k));
    std::memset(dib.data() + 20, 0, 4);  // the image size, which counted the mask
    gdi::BmpImage image;
    switch (gdi::ReadBmp(dib.data(), dib.size(), image)) {
    case gdi::BmpResult::Ok: break;
    case gdi::BmpResult::TooLarge:
    case gdi::BmpResult::OutOfMemory: return DecodeStatus::TooLarge;
    case gdi::BmpResult::Unsupported: return DecodeStatus::Unsupported;
    default: return DecodeStatus::Damaged;
    }
    if (image.width != e.width || image.height != e.height) return DecodeStatus::Damaged;

    // The AND mask follows the colour rows: after the header, the bit fields' masks, the palette.
    const std::uint32_t headerSize = U32(e.data);
    const std::uint32_t compression = U32(e.data + 16);
    const std::uint32_t used = U32(e.data + 32);
    std::size_t palette = e.bits <= 8 ? (used ? used : (1u << e.bits)) : used;
    std::size_t masks = (compression == 3 && headerSize == 40) ? 12 : 0;
    const std::size_t colourRows = Stride(e.width, e.bits) * static_cast<std::size_t>(e.height);
    const std::size_t maskAt = headerSize + masks + palette * 4 + colourRows;
    const std::size_t maskStride = Stride(e.width, 1);
    const bool haveMask =
        (compression == 0 || compression == 3) && maskAt + maskStride * static_cast<std::size_t>(e.height) <= e.size;

    out.width = image.width;
    out.height = image.height;
    out.pixels = std::move(image.pixels);
    for (int y = 0; y < out.height; ++y) {
        // Mask rows are stored bottom first, as the colour rows are.
        const std::uint8_t* mask =
            haveMask ? e.data + maskAt + maskStride * static_cast<std::size_t>(out.height - 1 - y) : nullptr;
        std::uint32_t* row = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
        for (int x = 0; x < out.width; ++x) {
            std::uint32_t& p = row[x];
            std::uint32_t a = 255;
            if (image.hasAlpha) a = p >> 24;
            else if (mask && (mask[x / 8] & (0x80 >> (x % 8)))) a = 0;
            p = Premultiply((p & 0x00FFFFFFu) | (a << 24));
        }
    }
    return DecodeStatus::Ok;
}

}  // namespace

DecodeStatus DecodeIco(const std::uint8_t* data, std::size_t size, Picture& out) {
    out.Clear();
    if (!data || size < 6 || U16(data) != 0 || (U16(data + 2) != 1 && U16(data + 2) != 2)) return DecodeStatus::Damaged;
    const std::size_t count = U16(data + 4);
    if (count == 0 || 6 + count * 16 > size) return DecodeStatus::Damaged;
    Entry best;
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* d = data + 6 + i * 16;
        const std::size_t bytes = U32(d + 8), offset = U32(d + 12);
        if (offset < 6 + count * 16 || offset > size || bytes > size - offset) continue;  // points outside the file
        Entry e{data + offset, bytes};
        if (!Describe(e)) continue;
        if (!found || e.width * e.height > best.width * best.height ||
            (e.width * e.height == best.width * best.height && e.bits > best.bits)) {
            best = e;
            found = true;
        }
    }
    if (!found) return DecodeStatus::Damaged;
    if (!SizeAllowed(best.width, best.height)) return DecodeStatus::TooLarge;
    const DecodeStatus status = best.png ? DecodePng(best.data, best.size, out) : DecodeBitmapEntry(best, out);
    if (status != DecodeStatus::Ok) out.Clear();
    return status;
}

}  // namespace zp::pict
