/*
 * Builds the pixel stores behind a Bitmap, either with zeroed memory of its own or as a view that
 * points at the caller's bits. Both ways pass the same size check and take the row stride from
 * PixelFormat, so a non-null result has positive sides and a non-zero stride.
 */
#include "Bitmap.h"

#include <new>

namespace zp::gdi {

namespace {
bool SaneSize(int width, int height) {
    // The sides are tested first, then the area in 64 bits: 32768 by 8192 is exactly the largest
    // area and passes, while 32768 by 8193 fails.
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           std::uint64_t(width) * std::uint64_t(height) <= kMaxBitmapPixels;
}
}  // namespace

std::shared_ptr<Bitmap> Bitmap::Create(int width, int height, const PixelFormat& format, bool topDown,
                                       bool dibSection) {
    if (!SaneSize(width, height)) return nullptr;
    std::size_t stride = PixelFormat::Stride(width, format.BitsPerPixel());
    if (stride == 0) return nullptr;
    try {
        auto bmp = std::make_shared<Bitmap>();
        bmp->m_width = width;
        bmp->m_height = height;
        bmp->m_stride = stride;
        bmp->m_topDown = topDown;
        bmp->m_dib = dibSection;
        bmp->m_format = format;
        bmp->m_storage.assign(stride * std::size_t(height), 0);
        // Taken only after assign has allocated, as the pointer must refer to the final buffer.
        bmp->m_bits = bmp->m_storage.data();
        return bmp;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<Bitmap> Bitmap::View(int width, int height, const PixelFormat& format, bool topDown,
                                     const void* bits) {
    if (!bits || !SaneSize(width, height)) return nullptr;
    std::size_t stride = PixelFormat::Stride(width, format.BitsPerPixel());
    if (stride == 0) return nullptr;
    auto bmp = std::make_shared<Bitmap>();
    bmp->m_width = width;
    bmp->m_height = height;
    bmp->m_stride = stride;
    bmp->m_topDown = topDown;
    // m_storage stays empty, so the caller's memory must outlive the view. The DIB flag makes
    // Canvas::IsMonoDdb answer false even for 1-bit data.
    bmp->m_dib = true;
    bmp->m_format = format;
    // The view is only read by blits; the cast keeps one pixel accessor for both directions.
    bmp->m_bits = static_cast<std::uint8_t*>(const_cast<void*>(bits));
    return bmp;
}

}  // namespace zp::gdi
