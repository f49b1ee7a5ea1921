// Display matrices and turned plane copies.
#include "filters/FrameOrientation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zp::dshow {
namespace {

// Pixels of one tile of a transposing copy: source and destination rows of a tile stay in cache.
constexpr int kTile = 32;

template <int Bytes>
inline void CopyPixel(std::uint8_t* dst, const std::uint8_t* src) {
    if constexpr (Bytes == 1) *dst = *src;
    else std::memcpy(dst, src, Bytes);
}

// A row of bytes in the opposite order, eight at a time.
void ReverseBytes(const std::uint8_t* s, std::uint8_t* d, int w) {
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, s + w - x - 8, 8);
        v = __builtin_bswap64(v);
        std::memcpy(d + x, &v, 8);
    }
    for (; x < w; ++x) d[x] = s[w - 1 - x];
}

template <int Bytes>
void CopyRows(const std::uint8_t* src, std::ptrdiff_t srcStride, int w, int h, std::uint8_t* dst,
              std::ptrdiff_t dstStride, bool flipX, bool flipY) {
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = src + std::ptrdiff_t(flipY ? h - 1 - y : y) * srcStride;
        std::uint8_t* d = dst + std::ptrdiff_t(y) * dstStride;
        if (!flipX) {
            std::memcpy(d, s, size_t(w) * Bytes);
        } else if constexpr (Bytes == 1) {
            ReverseBytes(s, d, w);
        } else {
            for (int x = 0; x < w; ++x)
                CopyPixel<Bytes>(d + std::ptrdiff_t(x) * Bytes, s + std::ptrdiff_t(w - 1 - x) * Bytes);
        }
    }
}

#if defined(__SSE2__)
// An 8x8 block of bytes transposed: out row j holds byte j of each of the rows in[0..7]; with
// `reverse` the out rows come last to first.
inline void Transpose8x8(const std::uint8_t* const in[8], std::uint8_t* out, std::ptrdiff_t outStride, bool reverse) {
    __m128i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[i]));
    // Interleave bytes, then 16-bit pairs, then 32-bit quads: each step doubles the run of one column.
    __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
    __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
    __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                    _mm_unpackhi_epi32(b1, b3)};
    for (int k = 0; k < 4; ++k) {
        const int j = 2 * k;
        std::uint8_t* lo = out + std::ptrdiff_t(reverse ? 7 - j : j) * outStride;
        std::uint8_t* hi = out + std::ptrdiff_t(reverse ? 6 - j : j + 1) * outStride;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lo), c[k]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(hi), _mm_unpackhi_epi64(c[k], c[k]));
    }
}
#endif

// dst is h wide and w tall; shown (x', y') takes stored (x, y) with
// y = flipX ? h-1-x' : x' and x = flipY ? w-1-y' : y'.
template <int Bytes>
void CopyTransposed(const std::uint8_t* src, std::ptrdiff_t srcStride, int w, int h, std::uint8_t* dst,
                    std::ptrdiff_t dstStride, bool flipX, bool flipY) {
    const int dw = h, dh = w;
    const std::ptrdiff_t rowStep = flipX ? -srcStride : srcStride;
    int blockedWidth = 0, blockedHeight = 0;  // the part done in 8x8 blocks
#if defined(__SSE2__)
    if constexpr (Bytes == 1) {
        blockedWidth = dw & ~7;
        blockedHeight = dh & ~7;
        for (int y0 = 0; y0 < blockedHeight; y0 += 8) {
            // Shown rows y0..y0+7 are stored columns, eight of them side by side in memory.
            const int column = flipY ? w - 8 - y0 : y0;
            for (int x0 = 0; x0 < blockedWidth; x0 += 8) {
                const std::uint8_t* in[8];
                for (int i = 0; i < 8; ++i)
                    in[i] = src + std::ptrdiff_t(flipX ? h - 1 - (x0 + i) : x0 + i) * srcStride + column;
                Transpose8x8(in, dst + std::ptrdiff_t(y0) * dstStride + x0, dstStride, flipY);
            }
        }
    }
#endif
    for (int y0 = 0; y0 < dh; y0 += kTile) {
        const int y1 = std::min(dh, y0 + kTile);
        for (int x0 = 0; x0 < dw; x0 += kTile) {
            const int x1 = std::min(dw, x0 + kTile);
            if (y1 <= blockedHeight && x1 <= blockedWidth) continue;  // done above
            const int firstRow = flipX ? h - 1 - x0 : x0;
            for (int y = y0; y < y1; ++y) {
                const int sx = flipY ? w - 1 - y : y;
                const std::uint8_t* s = src + std::ptrdiff_t(firstRow) * srcStride + std::ptrdiff_t(sx) * Bytes;
                std::uint8_t* d = dst + std::ptrdiff_t(y) * dstStride + std::ptrdiff_t(x0) * Bytes;
                for (int x = x0; x < x1; ++x, s += rowStep, d += Bytes)
                    if (y >= blockedHeight || x >= blockedWidth) CopyPixel<Bytes>(d, s);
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

void OrientPlaneRows(const std::uint8_t* src, std::ptrdiff_t srcStride, int w, int h, int pixelBytes, std::uint8_t* dst,
                     std::ptrdiff_t dstStride, Orientation o, int first, int rows) {
    const int shownRows = o.transpose ? w : h;
    first = std::max(0, first);
    rows = std::min(rows, shownRows - first);
    if (!src || !dst || rows <= 0) return;
    std::uint8_t* band = dst + std::ptrdiff_t(first) * dstStride;
    // The band is the copy of a strip of the stored picture: columns when turned, rows else.
    if (o.transpose) {
        const int column = o.flipY ? w - first - rows : first;
        OrientPlane(src + std::ptrdiff_t(column) * pixelBytes, srcStride, rows, h, pixelBytes, band, dstStride, o);
    } else {
        const int row = o.flipY ? h - first - rows : first;
        OrientPlane(src + std::ptrdiff_t(row) * srcStride, srcStride, w, rows, pixelBytes, band, dstStride, o);
    }
}

}  // namespace zp::dshow
