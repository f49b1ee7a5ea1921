#include "GifFrameScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const int kWeightBits = 14;
const int kWeightOne = 1 << kWeightBits;
const int kInterBits = 6;              // fraction bits kept between the passes
const int kHorzShift = kWeightBits - kInterBits;
const int kVertShift = kWeightBits + kInterBits;
const int kTile = 8;                   // side of the source squares compared between frames

}  // namespace

BOOL CGifFrameScaler::CanScale(int nSrcWidth, int nSrcHeight, int nDstWidth, int nDstHeight)
{
    return nSrcWidth >= 2 && nSrcHeight >= 2 && nDstWidth >= nSrcWidth && nDstHeight >= nSrcHeight;
}

void CGifFrameScaler::CAxis::Build(int nSrcLen, int nDstLen)
{
    first.assign(nDstLen, 0);
    w0.assign(nDstLen, 0);
    w1.assign(nDstLen, 0);
    const double f = static_cast<double>(nSrcLen) / nDstLen;
    for (int i = 0; i < nDstLen; ++i) {
        // The source position under the target pixel's centre, between two source pixels.
        const double c = std::clamp((i + 0.5) * f - 0.5, 0.0, static_cast<double>(nSrcLen - 1));
        const int j0 = static_cast<int>(std::floor(c));
        const double t = c - j0;
        if (j0 + 1 < nSrcLen && t > 0) {
            const int w = static_cast<int>(std::lround(t * kWeightOne));
            first[i] = j0;
            w0[i] = kWeightOne - w;
            w1[i] = w;
        } else {
            // On a source pixel: all weight on it, the pair kept inside the source.
            first[i] = std::min(j0, nSrcLen - 2);
            w0[i] = first[i] == j0 ? kWeightOne : 0;
            w1[i] = first[i] == j0 ? 0 : kWeightOne;
        }
    }
}

void CGifFrameScaler::CAxis::Affected(int s0, int s1, int& lo, int& hi) const
{
    // first[] never decreases: the touched indices form one run.
    lo = static_cast<int>(std::partition_point(first.begin(), first.end(), [s0](int v) { return v + 1 < s0; }) -
                          first.begin());
    hi = static_cast<int>(std::partition_point(first.begin(), first.end(), [s1](int v) { return v < s1; }) -
                          first.begin());
}

void CGifFrameScaler::Reset()
{
    m_bValid = FALSE;
}

void CGifFrameScaler::Horizontal(const BYTE* pSrc, LONG nSrcStride, int y0, int y1, int x0, int x1)
{
    const std::size_t nRow = static_cast<std::size_t>(m_nDstWidth) * 3;
    for (int y = y0; y < y1; ++y) {
        const BYTE* pRow = pSrc + static_cast<std::ptrdiff_t>(y) * nSrcStride;
        std::uint16_t* pOut = m_inter.data() + nRow * y;
        int x = x0;
#if defined(__SSE2__)
        // A pixel at a time: its two source pixels as 16-bit lanes paired channel by channel, the
        // exact 32-bit products summed by one multiply-add. The four-value store reaches into the
        // next target pixel, so the last one of the span, and any whose eight-byte load would
        // leave the row, take the plain loop.
        const __m128i zero = _mm_setzero_si128();
        const __m128i round = _mm_set1_epi32(1 << (kHorzShift - 1));
        const int nLastSafe = m_nSrcWidth - 3;  // first source pixel of a load that stays in the row
        for (; x + 1 < x1 && m_axisX.first[x] <= nLastSafe; ++x) {
            std::int64_t raw;
            std::memcpy(&raw, pRow + m_axisX.first[x] * 3, 8);
            const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi64_si128(raw), zero);
            const __m128i pairs = _mm_unpacklo_epi16(px, _mm_srli_si128(px, 6));
            const __m128i w = _mm_set1_epi32(
                static_cast<int>((static_cast<std::uint32_t>(m_axisX.w1[x]) << 16) | static_cast<std::uint16_t>(m_axisX.w0[x])));
            const __m128i sums = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, w), round), kHorzShift);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pOut + x * 3), _mm_packs_epi32(sums, sums));
        }
#endif
        for (; x < x1; ++x) {
            const BYTE* p = pRow + m_axisX.first[x] * 3;
            const int a = m_axisX.w0[x], b = m_axisX.w1[x];
            std::uint16_t* o = pOut + x * 3;
            o[0] = static_cast<std::uint16_t>((a * p[0] + b * p[3] + (1 << (kHorzShift - 1))) >> kHorzShift);
            o[1] = static_cast<std::uint16_t>((a * p[1] + b * p[4] + (1 << (kHorzShift - 1))) >> kHorzShift);
            o[2] = static_cast<std::uint16_t>((a * p[2] + b * p[5] + (1 << (kHorzShift - 1))) >> kHorzShift);
        }
    }
}

void CGifFrameScaler::Vertical(BYTE* pDst, LONG nDstStride, int y0, int y1, int x0, int x1) const
{
    const std::size_t nRow = static_cast<std::size_t>(m_nDstWidth) * 3;
    for (int y = y0; y < y1; ++y) {
        const std::uint16_t* a = m_inter.data() + nRow * m_axisY.first[y] + x0 * 3;
        const std::uint16_t* b = a + nRow;
        const int wa = m_axisY.w0[y], wb = m_axisY.w1[y];
        BYTE* o = pDst + static_cast<std::ptrdiff_t>(y) * nDstStride + x0 * 3;
        const int n = (x1 - x0) * 3;
        int i = 0;
#if defined(__SSE2__)
        // Eight values at a time: the 32-bit products and sums are exact, so the same as below.
        const __m128i weights =
            _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(wb) << 16) | static_cast<std::uint16_t>(wa)));
        const __m128i round = _mm_set1_epi32(1 << (kVertShift - 1));
        for (; i + 8 <= n; i += 8) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i lo =
                _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(va, vb), weights), round), kVertShift);
            const __m128i hi =
                _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(va, vb), weights), round), kVertShift);
            const __m128i words = _mm_packs_epi32(lo, hi);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(words, words));
        }
#endif
        for (; i < n; ++i) {
            const int v = (a[i] * wa + b[i] * wb + (1 << (kVertShift - 1))) >> kVertShift;
            o[i] = static_cast<BYTE>(std::min(v, 255));
        }
    }
}

BOOL CGifFrameScaler::Scale(const BYTE* pSrc, LONG nSrcStride, int nSrcWidth, int nSrcHeight, BYTE* pDst,
                            LONG nDstStride, int nDstWidth, int nDstHeight, BOOL bFull,
                            std::vector<RECT>* pChanged)
{
    if (pChanged)
        pChanged->clear();
    if (!pSrc || !pDst || !CanScale(nSrcWidth, nSrcHeight, nDstWidth, nDstHeight) ||
        nSrcStride < static_cast<LONG>(nSrcWidth) * 3 || nDstStride < static_cast<LONG>(nDstWidth) * 3)
        return FALSE;
    const bool bNewShape = !m_bValid || nSrcWidth != m_nSrcWidth || nSrcHeight != m_nSrcHeight ||
                           nDstWidth != m_nDstWidth || nDstHeight != m_nDstHeight;
    if (bNewShape) {
        m_nSrcWidth = nSrcWidth;
        m_nSrcHeight = nSrcHeight;
        m_nDstWidth = nDstWidth;
        m_nDstHeight = nDstHeight;
        try {
            m_axisX.Build(nSrcWidth, nDstWidth);
            m_axisY.Build(nSrcHeight, nDstHeight);
            m_prev.assign(static_cast<std::size_t>(nSrcWidth) * 3 * nSrcHeight, 0);
            m_inter.assign(static_cast<std::size_t>(nDstWidth) * 3 * nSrcHeight, 0);
        } catch (const std::bad_alloc&) {
            // Too large to keep between frames: the caller resizes the whole frame instead.
            m_bValid = FALSE;
            m_prev = {};
            m_inter = {};
            return FALSE;
        }
    }
    const bool bAll = bNewShape || bFull || pDst != m_pDst || nDstStride != m_nDstStride;
    m_pDst = pDst;
    m_nDstStride = nDstStride;

    // The source tiles that differ from the frame scaled last.
    const int nTilesX = (nSrcWidth + kTile - 1) / kTile, nTilesY = (nSrcHeight + kTile - 1) / kTile;
    const std::size_t nPacked = static_cast<std::size_t>(nSrcWidth) * 3;
    m_dirty.assign(static_cast<std::size_t>(nTilesX) * nTilesY, bAll ? 1 : 0);
    bool bAny = bAll;
    for (int y = 0; y < nSrcHeight; ++y) {
        const BYTE* pRow = pSrc + static_cast<std::ptrdiff_t>(y) * nSrcStride;
        BYTE* pPrev = m_prev.data() + nPacked * y;
        if (!bAll) {
            if (std::memcmp(pRow, pPrev, nPacked) == 0)
                continue;
            char* pMarks = m_dirty.data() + static_cast<std::size_t>(y / kTile) * nTilesX;
            for (int t = 0; t < nTilesX; ++t) {
                const std::size_t nStart = static_cast<std::size_t>(t) * kTile * 3;
                const std::size_t nBytes = std::min<std::size_t>(kTile * 3, nPacked - nStart);
                if (!pMarks[t] && std::memcmp(pRow + nStart, pPrev + nStart, nBytes) != 0)
                    pMarks[t] = 1;
            }
            bAny = true;
        }
        std::memcpy(pPrev, pRow, nPacked);
    }
    m_bValid = TRUE;
    if (!bAny)
        return TRUE;

    // Runs of changed tiles along each tile row, as source rectangles.
    std::vector<RECT> runs;
    for (int ty = 0; ty < nTilesY; ++ty) {
        const char* pMarks = m_dirty.data() + static_cast<std::size_t>(ty) * nTilesX;
        for (int tx = 0; tx < nTilesX;) {
            if (!pMarks[tx]) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < nTilesX && pMarks[end])
                ++end;
            runs.push_back({tx * kTile, ty * kTile, std::min(end * kTile, nSrcWidth),
                            std::min((ty + 1) * kTile, nSrcHeight)});
            tx = end;
        }
    }
    // Every horizontal result first: a target row reads two source rows that may lie in two runs.
    for (const RECT& rc : runs) {
        int x0, x1;
        m_axisX.Affected(rc.left, rc.right, x0, x1);
        Horizontal(pSrc, nSrcStride, rc.top, rc.bottom, x0, x1);
    }
    for (const RECT& rc : runs) {
        int x0, x1, y0, y1;
        m_axisX.Affected(rc.left, rc.right, x0, x1);
        m_axisY.Affected(rc.top, rc.bottom, y0, y1);
        Vertical(pDst, nDstStride, y0, y1, x0, x1);
        if (!pChanged || x1 <= x0 || y1 <= y0)
            continue;
        // Runs of a tile row with a small gap between them are joined.
        const RECT out{x0, y0, x1, y1};
        if (!pChanged->empty() && pChanged->back().top == out.top && pChanged->back().bottom == out.bottom &&
            out.left - pChanged->back().right < 4 * kTile) {
            pChanged->back().left = std::min(pChanged->back().left, out.left);
            pChanged->back().right = std::max(pChanged->back().right, out.right);
        } else {
            pChanged->push_back(out);
        }
    }
    return TRUE;
}
