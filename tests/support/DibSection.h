// A 32-bit DIB section, for the tests and measurements that draw into memory and read the pixels
// back straight from the section (0x00RRGGBB each).
#pragma once

#include <cstdint>

#include <windows.h>

namespace zp::test {

// A width x height section, top row first unless topDown is false; *bits gets its pixels (null
// when it could not be made). The caller deletes the bitmap.
inline HBITMAP CreateDib32(int width, int height, std::uint32_t** bits, bool topDown = true) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = topDown ? -height : height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    *bits = static_cast<std::uint32_t*>(p);
    return bitmap;
}

// A COLORREF (0x00BBGGRR) as a section's pixel (0x00RRGGBB), and back.
inline std::uint32_t DibPixel(COLORREF c) {
    return (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF DibColour(std::uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

}  // namespace zp::test
