// A bitmap's pixel memory: a device-dependent bitmap (top-down, owned) or a DIB section (laid out as
// its BITMAPINFO says, bits pointer stable until the bitmap is deleted), or a view over caller bits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "GdiObject.h"
#include "PixelFormat.h"

namespace zp::gdi {

class Bitmap : public GdiObject {
public:
    // Allocates zeroed pixels; returns null when the size is absurd or memory runs out.
    static std::shared_ptr<Bitmap> Create(int width, int height, const PixelFormat& format, bool topDown,
                                          bool dibSection);
    // Wraps memory owned by the caller (for SetDIBitsToDevice and StretchDIBits); not a handle object.
    static std::shared_ptr<Bitmap> View(int width, int height, const PixelFormat& format, bool topDown,
                                        const void* bits);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::size_t Stride() const { return m_stride; }
    bool TopDown() const { return m_topDown; }
    bool IsDibSection() const { return m_dib; }
    const PixelFormat& Format() const { return m_format; }
    PixelFormat& Format() { return m_format; }
    std::uint8_t* Bits() { return m_bits; }
    const std::uint8_t* Bits() const { return m_bits; }
    std::size_t ByteSize() const { return m_stride * std::size_t(m_height); }

    // Row y counted from the top.
    std::uint8_t* Row(int y) { return m_bits + m_stride * std::size_t(m_topDown ? y : m_height - 1 - y); }
    const std::uint8_t* Row(int y) const {
        return m_bits + m_stride * std::size_t(m_topDown ? y : m_height - 1 - y);
    }
    void ReadRow(int y, int x, int n, std::uint32_t* out) const { m_format.Decode(Row(y), x, n, out); }
    void WriteRow(int y, int x, int n, const std::uint32_t* in) { m_format.Encode(Row(y), x, n, in); }

    std::uintptr_t selectedIn = 0;  // the DC it is selected into, 0 if none
    SIZE dimension{0, 0};           // SetBitmapDimensionEx's value, in 0.1 mm

    Bitmap() : GdiObject(OBJ_BITMAP) {}

private:
    int m_width = 0;
    int m_height = 0;
    std::size_t m_stride = 0;
    bool m_topDown = true;
    bool m_dib = false;
    PixelFormat m_format;
    std::vector<std::uint8_t> m_storage;
    std::uint8_t* m_bits = nullptr;
};

// Largest bitmap side and area accepted, so absurd requests fail instead of exhausting memory.
inline constexpr int kMaxBitmapSide = 32768;
inline constexpr std::uint64_t kMaxBitmapPixels = 256ull * 1024 * 1024;

}  // namespace zp::gdi
