// Display matrices and turned plane copies.
#include "filters/FrameOrientation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zp::dshow {
namespace {

// Pixels of one tile of a transposing copy: source and destination rows of a tile stay in cache.
constexpr int kTile = 32;

template <int Bytes>
inline void CopyPixel(std::uint8_t* dst, const std::uint8_t* src) {
    if constexpr (Bytes == 1) *dst = *src;
    else std::memcpy(dst, src, Bytes);
}

template <int Bytes>
void CopyRows(const std::uint8_t* src, std::ptrdiff_t srcStride, int w, int h, std::uint8_t* dst,
              std::ptrdiff_t dstStride, bool flipX, bool flipY) {
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = src + std::ptrdiff_t(flipY ? h - 1 - y : y) * srcStride;
        std::uint8_t* d = dst + std::ptrdiff_t(y) * dstStride;
        if (!flipX) {
            std::memcpy(d, s, size_t(w) * Bytes);
            continue;
        }
        for (int x = 0; x < w; ++x) CopyPixel<Bytes>(d + std::ptrdiff_t(x) * Bytes, s + std::ptrdiff_t(w - 1 - x) * Bytes);
    }
}

// dst is h wide and w tall; shown (x', y') takes stored (x, y) with
// y = flipX ? h-1-x' : x' and x = flipY ? w-1-y' : y'.
template <int Bytes>
void CopyTransposed(const std::uint8_t* src, std::ptrdiff_t srcStride, int w, int h, std::uint8_t* dst,
                    std::ptrdiff_t dstStride, bool flipX, bool flipY) {
    const int dw = h, dh = w;
    const std::ptrdiff_t rowStep = flipX ? -srcStride : srcStride;
    for (int y0 = 0; y0 < dh; y0 += kTile) {
        const int y1 = std::min(dh, y0 + kTile);
        for (int x0 = 0; x0 < dw; x0 += kTile) {
            const int x1 = std::min(dw, x0 + kTile);
            const int firstRow = flipX ? h - 1 - x0 : x0;
            for (int y = y0; y < y1; ++y) {
                const int sx = flipY ? w - 1 - y : y;
                const std::uint8_t* s = src + std::ptrdiff_t(firstRow) * srcStride + std::ptrdiff_t(sx) * Bytes;
                std::uint8_t* d = dst + std::ptrdiff_t(y) * dstStride + std::ptrdiff_t(x0) * Bytes;
                for (int x = x0; x < x1; ++x, s += rowStep, d += Bytes) CopyPixel<Bytes>(d, s);
            }
        }
    }
}

template <int Bytes>
void Orient(const std::uint8_t* src, std::ptrdiff_t srcStride, int w, int h, std::uint8_t* dst,
            std::ptrdiff_t dstStride, Orientation o) {
    if (o.transpose) CopyTransposed<Bytes>(src, srcStride, w, h, dst, dstStride, o.flipX, o.flipY);
    else CopyRows<Bytes>(src, srcStride, w, h, dst, dstStride, o.flipX, o.flipY);
}

}  // namespace

Orientation OrientationFromMatrix(const std::int32_t* matrix) {
    Orientation o;
    if (!matrix) return o;
    // A stored point (x, y) shows at (a*x + c*y, b*x + d*y), y counted downwards.
    const double a = matrix[0] / 65536.0, b = matrix[1] / 65536.0;
    const double c = matrix[3] / 65536.0, d = matrix[4] / 65536.0;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return o;
    if (std::fabs(a * d - b * c) < 1e-6) return o;  // singular: nothing sensible to show
    // The nearest quarter turn: x goes mostly to x' (no transpose) or mostly to y'.
    if (std::fabs(a) + std::fabs(d) >= std::fabs(b) + std::fabs(c)) {
        o.flipX = a < 0;
        o.flipY = d < 0;
    } else {
        o.transpose = true;
        o.flipX = c < 0;  // x' follows y
        o.flipY = b < 0;  // y' follows x
    }
    return o;
}

void OrientPlane(const std::uint8_t* src, std::ptrdiff_t srcStride, int w, int h, int pixelBytes, std::uint8_t* dst,
                 std::ptrdiff_t dstStride, Orientation o) {
    if (!src || !dst || w <= 0 || h <= 0) return;
    if (pixelBytes == 4) Orient<4>(src, srcStride, w, h, dst, dstStride, o);
    else Orient<1>(src, srcStride, w, h, dst, dstStride, o);
}

}  // namespace zp::dshow
