// How a row of bitmap memory maps to 32-bit BGRA pixels (0xAARRGGBB): 1, 4, 8, 16, 24 or 32 bits
// per pixel, with a colour table for the indexed depths and channel masks for 16 and 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <windows.h>

namespace zp::gdi {

class PixelFormat {
public:
    PixelFormat() = default;
    PixelFormat(int bitsPerPixel, std::vector<std::uint32_t> colourTable);

    // Channel masks for BI_BITFIELDS; zero masks select the default layout (555 or 888).
    void SetMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue);

    int BitsPerPixel() const { return m_bpp; }
    bool IsIndexed() const { return m_bpp <= 8; }
    const std::vector<std::uint32_t>& ColourTable() const { return m_table; }
    void SetColourTable(std::vector<std::uint32_t> table);
    std::uint32_t RedMask() const { return m_rMask; }
    std::uint32_t GreenMask() const { return m_gMask; }
    std::uint32_t BlueMask() const { return m_bMask; }
    bool HasMasks() const { return m_customMasks; }

    // Bytes per row, rounded up to 4 as DIBs are; 0 when the width is absurd.
    static std::size_t Stride(int width, int bpp);

    void Decode(const std::uint8_t* row, int x, int n, std::uint32_t* out) const;
    void Encode(std::uint8_t* row, int x, int n, const std::uint32_t* in) const;

    // Index of the colour table entry closest to a colour.
    int NearestIndex(std::uint32_t argb) const;

private:
    int m_bpp = 32;
    std::vector<std::uint32_t> m_table;  // 0xAARRGGBB entries
    std::uint32_t m_rMask = 0, m_gMask = 0, m_bMask = 0;
    bool m_customMasks = false;
    mutable std::uint32_t m_lastColour = 0xFFFFFFFF;
    mutable int m_lastIndex = -1;
};

// The default colour tables GDI gives indexed bitmaps made without one.
std::vector<std::uint32_t> DefaultColourTable(int bpp);

inline std::uint32_t ArgbFromColorref(COLORREF c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF ColorrefFromArgb(std::uint32_t p) {
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

}  // namespace zp::gdi
