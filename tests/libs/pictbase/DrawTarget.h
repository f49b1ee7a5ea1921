// A 32-bit top-down DIB section selected into a memory DC, for the picture tests' DrawPart calls.
#pragma once

#include <cstdint>

#include <wingdi.h>

#include "DibSection.h"

namespace zptest {

class Target {
public:
    Target(int w, int h) : m_w(w), m_h(h)
    {
        m_bitmap = zp::test::CreateDib32(w, h, &m_bits);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        // Starts out blue, so pixels that a DrawPart call leaves alone can be told from painted
        // ones.
        Fill(RGB(0, 0, 255));
    }
    ~Target()
    {
        // The bitmap must be out of the DC before it is deleted, as GDI does not delete one that
        // is still selected.
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    HDC dc() const { return m_dc; }
    bool Valid() const { return m_bitmap && m_bits && m_dc && m_old; }
    void Fill(COLORREF c)
    {
        for (int i = 0; i < m_w * m_h; ++i)
            m_bits[i] = zp::test::DibPixel(c);
    }
    COLORREF At(int x, int y) const
    {
        // Rows are 32-bit pixels without padding, top row first, so (x, y) is at y * m_w + x.
        return zp::test::DibColour(m_bits[y * m_w + x]);
    }

private:
    int m_w, m_h;
    HBITMAP m_bitmap = nullptr;
    std::uint32_t* m_bits = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

}  // namespace zptest
