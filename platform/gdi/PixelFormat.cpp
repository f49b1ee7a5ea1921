/*
 * Converts runs of pixels between packed bitmap rows and 0xAARRGGBB values. Decode reads indexed
 * depths through the colour table and 16-bit or custom 32-bit pixels through the channel masks;
 * Encode goes the other way, with NearestIndex choosing the table entry. The constructor and
 * SetColourTable keep the table at exactly one entry per possible index, which lets Decode look up
 * without a bounds check. NearestIndex remembers its last answer in mutable members, so even the
 * const Encode writes shared state, and threads using one format must take turns.
 */
#include "PixelFormat.h"

#include <bit>
#include <climits>
#include <cstring>

namespace zp::gdi {

namespace {

// Expands a masked channel value to 8 bits.
std::uint32_t Extract(std::uint32_t v, std::uint32_t mask) {
    // For a zero mask countr_zero gives 32, and shifting a 32-bit value that far is undefined.
    if (mask == 0) return 0;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    std::uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return c >> (bits - 8);
    // Replicate the high bits so full scale maps to 255.
    std::uint32_t out = c << (8 - bits);
    // Five-bit 0x10 becomes 0x80, then 0x80 | 0x04 = 0x84; 0x1F becomes 0xF8 | 0x07 = 0xFF.
    // Narrower channels take more rounds, a single bit seven.
    for (int have = bits; have < 8; have += bits) out |= out >> bits;
    return out & 0xFF;
}

// Reverses Extract by keeping the high bits: 0x84 in a five-bit channel is 0x84 >> 3 = 0x10, the
// value Extract widened. Channels of up to 8 bits thus survive a decode and encode unchanged.
std::uint32_t Insert(std::uint32_t c8, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    std::uint32_t c = bits >= 8 ? (c8 << (bits - 8)) : (c8 >> (8 - bits));
    return (c << shift) & mask;
}

}  // namespace

PixelFormat::PixelFormat(int bitsPerPixel, std::vector<std::uint32_t> colourTable)
    : m_bpp(bitsPerPixel), m_table(std::move(colourTable)) {
    // The default must be chosen before the resize below, which would turn an empty table into
    // opaque black throughout.
    if (IsIndexed() && m_table.empty()) m_table = DefaultColourTable(m_bpp);
    if (IsIndexed()) m_table.resize(std::size_t(1) << m_bpp, 0xFF000000u);
    SetMasks(0, 0, 0);
}

void PixelFormat::SetMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    // One nonzero mask makes all three custom; a channel whose mask is then zero decodes as 0 and
    // isn't stored.
    m_customMasks = red || green || blue;
    if (m_customMasks) {
        m_rMask = red;
        m_gMask = green;
        m_bMask = blue;
    } else if (m_bpp == 16) {
        m_rMask = 0x7C00;
        m_gMask = 0x03E0;
        m_bMask = 0x001F;
    } else {
        m_rMask = 0x00FF0000;
        m_gMask = 0x0000FF00;
        m_bMask = 0x000000FF;
    }
}

void PixelFormat::SetColourTable(std::vector<std::uint32_t> table) {
    m_table = std::move(table);
    if (IsIndexed()) m_table.resize(std::size_t(1) << m_bpp, 0xFF000000u);
    // The remembered index belongs to the old table; -1 forces a new search.
    m_lastIndex = -1;
}

std::size_t PixelFormat::Stride(int width, int bpp) {
    if (width <= 0 || bpp <= 0) return 0;
    // The 64-bit product can't overflow for int inputs. Three pixels at 24 bits are 72 bits, which
    // round up to three 32-bit words, or 12 bytes.
    std::uint64_t bits = std::uint64_t(width) * std::uint64_t(bpp);
    std::uint64_t stride = ((bits + 31) / 32) * 4;
    if (stride > std::uint64_t(INT_MAX)) return 0;
    return std::size_t(stride);
}

void PixelFormat::Decode(const std::uint8_t* row, int x, int n, std::uint32_t* out) const {
    switch (m_bpp) {
    case 32:
        // The stored layout already matches the output, so the pixels are copied whole and keep
        // their alpha byte, where the masked path forces it to 0xFF.
        if (!m_customMasks || (m_rMask == 0xFF0000 && m_gMask == 0xFF00 && m_bMask == 0xFF)) {
            std::memcpy(out, row + std::size_t(x) * 4, std::size_t(n) * 4);
        } else {
            for (int i = 0; i < n; ++i) {
                std::uint32_t v;
                std::memcpy(&v, row + std::size_t(x + i) * 4, 4);
                out[i] = 0xFF000000u | (Extract(v, m_rMask) << 16) | (Extract(v, m_gMask) << 8) | Extract(v, m_bMask);
            }
        }
        break;
    case 24: {
        // A four-byte load per pixel whose top byte the alpha replaces; the last one stays in the row.
        const std::uint8_t* p = row + std::size_t(x) * 3;
        int i = 0;
        // Stops before the last pixel because each load borrows a byte from the next one. In a
        // four-pixel row of 12 bytes, loading at offset 9 would read byte 12, past the end.
        for (; i + 1 < n; ++i, p += 3) {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            out[i] = v | 0xFF000000u;
        }
        if (i < n) out[i] = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        break;
    }
    case 16:
        for (int i = 0; i < n; ++i) {
            const std::uint8_t* p = row + std::size_t(x + i) * 2;
            std::uint32_t v = p[0] | (std::uint32_t(p[1]) << 8);
            out[i] = 0xFF000000u | (Extract(v, m_rMask) << 16) | (Extract(v, m_gMask) << 8) | Extract(v, m_bMask);
        }
        break;
    case 8:
        for (int i = 0; i < n; ++i) out[i] = m_table[row[x + i]];
        break;
    case 4:
        for (int i = 0; i < n; ++i) {
            int xi = x + i;
            std::uint8_t b = row[xi >> 1];
            // The left pixel of a pair is the high nibble: byte 0x3A gives index 3, then 10.
            out[i] = m_table[(xi & 1) ? (b & 0x0F) : (b >> 4)];
        }
        break;
    case 1:
        for (int i = 0; i < n; ++i) {
            int xi = x + i;
            // Bit 7 is the leftmost pixel: pixel 10 is in byte 1, shifted right by 5.
            out[i] = m_table[(row[xi >> 3] >> (7 - (xi & 7))) & 1];
        }
        break;
    default:
        // An unsupported depth decodes to transparent black, while Encode leaves the row
        // untouched.
        std::memset(out, 0, std::size_t(n) * 4);
    }
}

void PixelFormat::Encode(std::uint8_t* row, int x, int n, const std::uint32_t* in) const {
    switch (m_bpp) {
    case 32:
        if (!m_customMasks || (m_rMask == 0xFF0000 && m_gMask == 0xFF00 && m_bMask == 0xFF)) {
            std::memcpy(row + std::size_t(x) * 4, in, std::size_t(n) * 4);
        } else {
            for (int i = 0; i < n; ++i) {
                std::uint32_t p = in[i];
                std::uint32_t v = Insert((p >> 16) & 0xFF, m_rMask) | Insert((p >> 8) & 0xFF, m_gMask) |
                                  Insert(p & 0xFF, m_bMask);
                std::memcpy(row + std::size_t(x + i) * 4, &v, 4);
            }
        }
        break;
    case 24:
        for (int i = 0; i < n; ++i) {
            std::uint8_t* p = row + std::size_t(x + i) * 3;
            p[0] = std::uint8_t(in[i]);
            p[1] = std::uint8_t(in[i] >> 8);
            p[2] = std::uint8_t(in[i] >> 16);
        }
        break;
    case 16:
        for (int i = 0; i < n; ++i) {
            std::uint32_t p = in[i];
            std::uint32_t v = Insert((p >> 16) & 0xFF, m_rMask) | Insert((p >> 8) & 0xFF, m_gMask) |
                              Insert(p & 0xFF, m_bMask);
            row[std::size_t(x + i) * 2] = std::uint8_t(v);
            row[std::size_t(x + i) * 2 + 1] = std::uint8_t(v >> 8);
        }
        break;
    case 8:
        for (int i = 0; i < n; ++i) row[x + i] = std::uint8_t(NearestIndex(in[i]));
        break;
    case 4:
        for (int i = 0; i < n; ++i) {
            int xi = x + i;
            std::uint8_t idx = std::uint8_t(NearestIndex(in[i]));
            std::uint8_t& b = row[xi >> 1];
            // Two pixels share the byte, so the other nibble is kept. The 16-entry table holds idx
            // below 16, so it fits in its half.
            b = (xi & 1) ? std::uint8_t((b & 0xF0) | idx) : std::uint8_t((b & 0x0F) | (idx << 4));
        }
        break;
    case 1:
        for (int i = 0; i < n; ++i) {
            int xi = x + i;
            std::uint8_t bit = std::uint8_t(0x80 >> (xi & 7));
            if (NearestIndex(in[i])) row[xi >> 3] |= bit;
            else row[xi >> 3] &= std::uint8_t(~bit);
        }
        break;
    default:
        break;
    }
}

int PixelFormat::NearestIndex(std::uint32_t argb) const {
    argb |= 0xFF000000u;
    // Runs of one colour skip the search. The index test matters because m_lastColour starts as
    // opaque white, which would otherwise match and return -1.
    if (m_lastIndex >= 0 && argb == m_lastColour) return m_lastIndex;
    int best = 0;
    long bestDist = LONG_MAX;
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        std::uint32_t t = m_table[i];
        long dr = long((t >> 16) & 0xFF) - long((argb >> 16) & 0xFF);
        long dg = long((t >> 8) & 0xFF) - long((argb >> 8) & 0xFF);
        long db = long(t & 0xFF) - long(argb & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison lets the first of equally near entries win. With the black and
        // white table, 0x808080 is 3 * 128 * 128 = 49152 from black and 3 * 127 * 127 = 48387 from
        // white, so index 1 is chosen.
        if (d < bestDist) {
            bestDist = d;
            best = int(i);
            if (d == 0) break;
        }
    }
    m_lastColour = argb;
    m_lastIndex = best;
    return best;
}

// Depths other than 1, 4 and 8 get an empty table.
std::vector<std::uint32_t> DefaultColourTable(int bpp) {
    std::vector<std::uint32_t> t;
    if (bpp == 1) {
        t = {0xFF000000u, 0xFFFFFFFFu};
    } else if (bpp == 4) {
        // The sixteen colours of the standard VGA palette.
        t = {0xFF000000u, 0xFF800000u, 0xFF008000u, 0xFF808000u, 0xFF000080u, 0xFF800080u,
             0xFF008080u, 0xFFC0C0C0u, 0xFF808080u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u,
             0xFF0000FFu, 0xFFFF00FFu, 0xFF00FFFFu, 0xFFFFFFFFu};
    } else if (bpp == 8) {
        // A 6x6x6 colour cube followed by a grey ramp.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    t.push_back(0xFF000000u | (std::uint32_t(r * 51) << 16) | (std::uint32_t(g * 51) << 8) |
                                std::uint32_t(b * 51));
        // The cube fills 216 entries and these 40 complete the 256. The scale runs from 0 to 39 *
        // 255 / 39 = 255, so both black and white appear again here.
        for (int i = 0; i < 40; ++i) {
            std::uint32_t v = std::uint32_t(i * 255 / 39);
            t.push_back(0xFF000000u | (v << 16) | (v << 8) | v);
        }
    }
    return t;
}

}  // namespace zp::gdi
