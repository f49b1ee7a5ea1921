// Helpers for the GDI tests: 32-bit DIB sections selected into memory DCs, whose pixels the tests
// read straight from the section's memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <windows.h>

#include "DibSection.h"

namespace gditest {

// Owns a DIB section and the memory DC it is selected into for its whole life. Tests draw through
// dc() and check through At, BoxNot or CountNot, which read m_bits directly; that pointer is valid
// only while the bitmap exists.
class DibCanvas {
public:
    // Nothing is checked here; a failed step shows in ok().
    DibCanvas(int width, int height, bool topDown = true) : m_width(width), m_height(height), m_topDown(topDown) {
        m_bitmap = zp::test::CreateDib32(width, height, &m_bits, topDown);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    // The old object goes back in first, because a bitmap still selected cannot be deleted.
    ~DibCanvas() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    // A copy would delete the same DC and bitmap twice.
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool ok() const { return m_dc && m_bitmap && m_bits && m_old; }

    // The colour at (x, y) from the top, as a COLORREF.
    COLORREF At(int x, int y) const {
        // Bottom-up sections store the last row first: with height 4, y = 0 reads row 3.
        // Coordinates are not range-checked.
        return zp::test::DibColour(m_bits[std::size_t(m_topDown ? y : m_height - 1 - y) * std::size_t(m_width) + std::size_t(x)]);
    }
    void Set(int x, int y, COLORREF c) {
        // Swaps red and blue on the way in: RGB(255, 0, 0), which is 0x0000FF, is stored as
        // 0xFFFF0000. Clipping and mapping modes of the DC play no part.
        m_bits[std::size_t(m_topDown ? y : m_height - 1 - y) * std::size_t(m_width) + std::size_t(x)] =
            0xFF000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    }
    void Fill(COLORREF c) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) Set(x, y, c);
    }
    // The bounding box of the pixels that differ from a colour ({0,0,0,0} when none do).
    RECT BoxNot(COLORREF c) const {
        // Starts inside out so the first differing pixel sets all four edges. Right and bottom are
        // exclusive: a lone pixel at (2, 1) gives {2, 1, 3, 2}.
        RECT box{m_width, m_height, 0, 0};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (At(x, y) != c) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        // Any hit makes right at least 1, so 0 means there was none.
        if (box.right == 0) return RECT{0, 0, 0, 0};
        return box;
    }
    int CountNot(COLORREF c) const {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) n += At(x, y) != c;
        return n;
    }

private:
    int m_width;
    int m_height;
    bool m_topDown;
    HBITMAP m_bitmap = nullptr;
    std::uint32_t* m_bits = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

// The brush is never selected into the DC, so it can be deleted at once.
inline void FillSolid(HDC dc, const RECT& rc, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &rc, b);
    DeleteObject(b);
}

}  // namespace gditest
