/*
 * Turns a BMP file, or a bare info header followed by its pixels, into rows of 32-bit colours
 * running from the top down. ReadBmp checks the header, then finds the masks, the colour table and
 * the pixel data in that order, moving one cursor past each, because each position depends on what
 * came before. The pixels then go through DecodeRle or PixelFormat::Decode, and 32-bit pictures
 * get a last pass that settles their alpha. Lengths are compared with the input size before the
 * bytes are read.
 */
#include "zp/BmpReader.h"

#include <climits>
#include <cstring>
#include <new>

#include "PixelFormat.h"

namespace zp::gdi {

namespace {

// The top byte is widened before the shift because p[3] would otherwise be a signed int, and a
// value of 0x80 or more would run into its sign bit.
std::uint32_t U32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Expands RLE8/RLE4 data into one index per pixel (bottom-up rows). Returns false if it runs out.
// Decodes RLE8/RLE4 straight into the bottom-up picture's colours. Pixels the stream never sets
// (after an end of line, a delta or the end of the bitmap) keep the first colour of the table.
bool DecodeRle(const std::uint8_t* src, std::size_t size, int bpp, int width, int height,
               const std::vector<std::uint32_t>& table, std::vector<std::uint32_t>& pixels) {
    std::size_t pos = 0;
    // y counts from the bottom row, as the stream does; put turns it into a row counted from the
    // top.
    int x = 0, y = 0;
    auto put = [&](std::uint8_t v) {
        // Pixels beyond the right edge or above the top are dropped while x still advances, so an
        // overlong run doesn't wrap into the next row. The modulo keeps the index inside a short
        // table: index 9 with 4 colours reads entry 1.
        if (x < width && y < height)
            pixels[std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)] = table[v % table.size()];
        ++x;
    };
    while (pos + 2 <= size) {
        std::uint8_t count = src[pos], value = src[pos + 1];
        pos += 2;
        if (count > 0) {
            // In RLE4 the two halves of the byte alternate, high half first: count 5 with value
            // 0x3A gives 3, 10, 3, 10, 3.
            for (int i = 0; i < count; ++i) put(bpp == 8 ? value : std::uint8_t((i & 1) ? (value & 0x0F) : (value >> 4)));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta
            // The two offset bytes follow the code and move the position right and up; the pixels
            // passed over keep their initial colour.
            if (pos + 2 > size) return false;
            x += src[pos];
            y += src[pos + 1];
            pos += 2;
        } else {  // absolute run, padded to 16 bits
            // RLE4 packs two pixels in a byte, rounded up: 5 pixels take 3 bytes, and the padding
            // below then moves pos by 4.
            std::size_t bytes = bpp == 8 ? value : (std::size_t(value) + 1) / 2;
            if (pos + bytes > size) return false;
            for (int i = 0; i < value; ++i) {
                std::uint8_t b = bpp == 8 ? src[pos + std::size_t(i)] : src[pos + std::size_t(i / 2)];
                put(bpp == 8 ? b : std::uint8_t((i & 1) ? (b & 0x0F) : (b >> 4)));
            }
            // If the data ends without the padding byte, pos lands one past size and the loop test
            // ends the decoding.
            pos += bytes + (bytes & 1);
        }
        // Once the top row is passed nothing more can be drawn, so the picture counts as complete
        // even without an end-of-bitmap code.
        if (y >= height) return true;
    }
    // The input ended with rows still open and no end-of-bitmap code.
    return false;
}

}  // namespace

// Each returned result other than Ok leaves out as an empty image: it is reset here and again
// where decoding fails partway.
BmpResult ReadBmp(const void* data, std::size_t size, BmpImage& out) {
    out = BmpImage();
    if (!data) return BmpResult::BadHeader;
    const auto* base = static_cast<const std::uint8_t*>(data);
    std::size_t info = 0, pixelOffset = 0;
    // Without the BM mark the data is taken to start directly with the info header, as bitmaps in
    // memory and in resources do.
    bool fileHeader = size >= 2 && base[0] == 'B' && base[1] == 'M';
    if (fileHeader) {
        if (size < 14 + 4) return BmpResult::Truncated;
        pixelOffset = U32(base + 10);
        info = 14;
    }
    if (size < info + 4) return BmpResult::Truncated;
    std::uint32_t hs = U32(base + info);
    // The size field tells the header versions apart: 12 is the old core header, 40 the usual info
    // header, and the larger ones extend it.
    if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 64 && hs != 108 && hs != 124) return BmpResult::BadHeader;
    // Written as a subtraction, which can't wrap because size is already known to be at least info
    // + 4, whereas adding hs could on a narrow size_t.
    if (size - info < hs) return BmpResult::Truncated;
    const std::uint8_t* h = base + info;

    // 64 bits wide, so that negating a height of -2147483648 further down doesn't overflow.
    std::int64_t width, height;
    int bpp;
    std::uint32_t compression = 0, clrUsed = 0;
    std::size_t entrySize = 4;
    // The core header has unsigned 16-bit sides, three-byte colour entries and no compression
    // field, so such a picture is always bottom-up and uncompressed.
    if (hs == 12) {
        width = U16(h + 4);
        height = U16(h + 6);
        if (U16(h + 8) != 1) return BmpResult::BadHeader;
        bpp = U16(h + 10);
        entrySize = 3;
    } else {
        width = std::int32_t(U32(h + 4));
        height = std::int32_t(U32(h + 8));
        if (U16(h + 12) != 1) return BmpResult::BadHeader;
        bpp = U16(h + 14);
        compression = U32(h + 16);
        clrUsed = U32(h + 32);
    }
    bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0) return BmpResult::BadHeader;
    // This must come before the sides are narrowed to int and before memory for the pixels is
    // requested.
    if (width > kBmpMaxSide || height > kBmpMaxSide || std::uint64_t(width) * std::uint64_t(height) > kBmpMaxPixels)
        return BmpResult::TooLarge;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return BmpResult::Unsupported;
    bool rle = compression == BI_RLE8 || compression == BI_RLE4;
    if (compression == BI_RLE8 && bpp != 8) return BmpResult::BadHeader;
    if (compression == BI_RLE4 && bpp != 4) return BmpResult::BadHeader;
    if (compression == BI_BITFIELDS && bpp != 16 && bpp != 32) return BmpResult::BadHeader;
    if (compression != BI_RGB && compression != BI_BITFIELDS && !rle) return BmpResult::Unsupported;
    // DecodeRle fills rows from the bottom only, so a top-down RLE picture has no meaning here.
    if (rle && topDown) return BmpResult::BadHeader;

    std::size_t cursor = info + hs;
    std::uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
    if (compression == BI_BITFIELDS) {
        const std::uint8_t* m;
        // After a 40-byte header the masks are separate data and push everything behind them back
        // by 12 bytes; larger headers hold them inside, at offset 40, and the cursor stays.
        if (hs == 40) {
            if (size < cursor + 12) return BmpResult::Truncated;
            m = base + cursor;
            cursor += 12;
        } else {
            m = h + 40;
        }
        rMask = U32(m);
        gMask = U32(m + 4);
        bMask = U32(m + 8);
        if (hs >= 56) aMask = U32(h + 52);
        if (!rMask && !gMask && !bMask) return BmpResult::BadHeader;
    }
    std::vector<std::uint32_t> table;
    if (bpp <= 8) {
        std::uint32_t maxEntries = 1u << bpp;
        // Zero means a full table, such as 16 entries for 4 bits.
        std::uint32_t count = clrUsed ? clrUsed : maxEntries;
        if (count > 65536) return BmpResult::BadHeader;
        std::size_t bytes = std::size_t(count) * entrySize;
        if (size < cursor || size - cursor < bytes) return BmpResult::Truncated;
        // A table may be longer than the depth can address. With 300 four-byte entries at 8 bits,
        // 256 are kept, but the cursor still moves by all 1200 bytes so that it reaches the
        // pixels.
        for (std::uint32_t i = 0; i < count && i < maxEntries; ++i) {
            const std::uint8_t* e = base + cursor + std::size_t(i) * entrySize;
            table.push_back(0xFF000000u | (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[1]) << 8) | e[0]);
        }
        cursor += bytes;
    } else if (clrUsed && clrUsed <= 65536) {
        cursor += std::size_t(clrUsed) * entrySize;  // an optional table for palette devices
    }
    // With a file header its own offset decides where the pixels start; otherwise they follow
    // straight after the masks and the table.
    if (!fileHeader) pixelOffset = cursor;
    if (pixelOffset > size) return BmpResult::Truncated;

    std::size_t stride = PixelFormat::Stride(int(width), bpp);
    // Dividing the remaining bytes by the stride avoids a product that could overflow. RLE data
    // has no fixed row length, so DecodeRle finds its end itself.
    if (!rle && (stride == 0 || (size - pixelOffset) / stride < std::size_t(height))) return BmpResult::Truncated;

    PixelFormat format(bpp, table);
    if (compression == BI_BITFIELDS) format.SetMasks(rMask, gMask, bMask);
    try {
        int w = int(width), hgt = int(height);
        if (rle) {
            // A few bytes of RLE may describe a large picture (the end of the bitmap leaves the
            // rest in the first colour): one pass over its pixels, no index plane beside them.
            const auto& t = format.ColourTable();
            const std::vector<std::uint32_t> opaqueBlack = {0xFF000000u};
            // At least one colour is needed for the initial fill and for the modulo in DecodeRle.
            // Both choices are named vectors, so the reference stays valid and nothing is copied.
            const auto& colours = t.empty() ? opaqueBlack : t;
            out.pixels.assign(std::size_t(width) * std::size_t(height), colours[0]);
            if (!DecodeRle(base + pixelOffset, size - pixelOffset, bpp, w, hgt, colours, out.pixels)) {
                out = BmpImage();
                return BmpResult::Truncated;
            }
        } else {
            out.pixels.resize(std::size_t(width) * std::size_t(height));
            for (int y = 0; y < hgt; ++y) {
                // Output row 0 is the top one: in a bottom-up picture of 10 rows it is read from
                // stored row 9.
                const std::uint8_t* row = base + pixelOffset + stride * std::size_t(topDown ? y : hgt - 1 - y);
                format.Decode(row, 0, w, &out.pixels[std::size_t(y) * std::size_t(w)]);
            }
        }
        if (bpp == 32) {
            bool anyAlpha = false;
            // The mask must be non-zero here because counting the trailing zeros of 0 is
            // undefined. For 0xFF000000 the shift is 24, so a stored 0x80112233 gives alpha 0x80.
            if (compression == BI_BITFIELDS && aMask) {
                // Decode forced opaque pixels; take the alpha channel from its mask.
                int shift = __builtin_ctz(aMask);
                for (int y = 0; y < hgt; ++y) {
                    const std::uint8_t* row = base + pixelOffset + stride * std::size_t(topDown ? y : hgt - 1 - y);
                    for (int x = 0; x < w; ++x) {
                        std::uint32_t a = ((U32(row + std::size_t(x) * 4) & aMask) >> shift) & 0xFF;
                        auto& px = out.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                        px = (px & 0x00FFFFFFu) | (a << 24);
                        anyAlpha |= a != 0;
                    }
                }
            } else if (compression == BI_RGB) {
                // A single non-zero top byte makes the whole picture count as having alpha, and
                // its zero-alpha pixels then stay transparent.
                for (auto px : out.pixels) anyAlpha |= (px >> 24) != 0;
            } else {
                anyAlpha = false;
            }
            // Plain 32-bit files leave the fourth byte zero: those pixels are opaque.
            if (!anyAlpha)
                for (auto& px : out.pixels) px |= 0xFF000000u;
            out.hasAlpha = anyAlpha;
            // Lets the caller tell alpha that the header declared from alpha inferred from the
            // fourth byte of a plain file.
            out.alphaFromMask = anyAlpha && compression == BI_BITFIELDS && aMask;
        }
        out.width = w;
        out.height = hgt;
        out.bitsPerPixel = bpp;
    } catch (const std::bad_alloc&) {
        out = BmpImage();
        return BmpResult::OutOfMemory;
    }
    return BmpResult::Ok;
}

}  // namespace zp::gdi
