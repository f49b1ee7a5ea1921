// Separable resampling in fixed point: weights per target column and row are computed once, then
// a horizontal pass into 16-bit intermediates and a vertical pass into the target.
#include "zp/PixelScaler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zp::pict {
namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kInterBits = 6;  // fractional bits kept between the two passes

// The source span and weights of one target pixel along one axis.
struct Tap {
    int first = 0;
    int count = 0;
    int offset = 0;  // into the weight array
};

struct AxisTaps {
    std::vector<Tap> taps;
    std::vector<int> weights;
};

void Normalise(std::vector<double>& w, std::vector<int>& out) {
    double sum = 0;
    for (double v : w) sum += v;
    int total = 0;
    std::size_t largest = 0;
    std::size_t start = out.size();
    for (std::size_t i = 0; i < w.size(); ++i) {
        int q = sum > 0 ? static_cast<int>(std::lround(w[i] / sum * kWeightOne)) : 0;
        out.push_back(q);
        total += q;
        if (w[i] > w[largest]) largest = i;
    }
    out[start + largest] += kWeightOne - total;  // the weights sum to exactly one
}

// Area averaging: the target pixel covers [i*f, (i+1)*f) of the source.
AxisTaps AreaTaps(int srcLen, int dstLen) {
    AxisTaps axis;
    const double f = static_cast<double>(srcLen) / dstLen;
    std::vector<double> w;
    for (int i = 0; i < dstLen; ++i) {
        const double a = i * f;
        const double b = std::min<double>(srcLen, (i + 1) * f);
        int first = std::clamp(static_cast<int>(std::floor(a)), 0, srcLen - 1);
        int last = std::clamp(static_cast<int>(std::ceil(b)) - 1, first, srcLen - 1);
        w.clear();
        for (int j = first; j <= last; ++j) w.push_back(std::max(0.0, std::min<double>(b, j + 1) - std::max<double>(a, j)));
        axis.taps.push_back({first, last - first + 1, static_cast<int>(axis.weights.size())});
        Normalise(w, axis.weights);
    }
    return axis;
}

// Linear interpolation between the two source pixels around the target pixel's centre.
AxisTaps LinearTaps(int srcLen, int dstLen) {
    AxisTaps axis;
    const double f = static_cast<double>(srcLen) / dstLen;
    for (int i = 0; i < dstLen; ++i) {
        double c = std::clamp((i + 0.5) * f - 0.5, 0.0, static_cast<double>(srcLen - 1));
        int j0 = static_cast<int>(std::floor(c));
        double t = c - j0;
        int offset = static_cast<int>(axis.weights.size());
        if (j0 + 1 < srcLen && t > 0) {
            int w1 = static_cast<int>(std::lround(t * kWeightOne));
            axis.weights.push_back(kWeightOne - w1);
            axis.weights.push_back(w1);
            axis.taps.push_back({j0, 2, offset});
        } else if (srcLen > 1) {
            // Every tap of a linear axis has two weights so that the passes need no inner loop;
            // at the last pixel the second one is its left neighbour with weight 0.
            const int first = std::min(j0, srcLen - 2);
            axis.weights.push_back(first == j0 ? kWeightOne : 0);
            axis.weights.push_back(first == j0 ? 0 : kWeightOne);
            axis.taps.push_back({first, 2, offset});
        } else {
            axis.weights.push_back(kWeightOne);
            axis.taps.push_back({j0, 1, offset});
        }
    }
    return axis;
}

AxisTaps MakeTaps(int srcLen, int dstLen, ScaleFilter filter) {
    if (filter == ScaleFilter::Smooth && srcLen > dstLen) return AreaTaps(srcLen, dstLen);
    return LinearTaps(srcLen, dstLen);
}

// out[i] = a[i] * w0 + b[i] * w1, rounded down from the intermediate precision; the weights
// (at most one, 14 bits) and the intermediates (at most 255 with 6 fraction bits) fit in 16 bits.
void BlendRows(const std::uint16_t* a, const std::uint16_t* b, int w0, int w1, std::uint8_t* out, std::size_t n) {
    constexpr int shift = kWeightBits + kInterBits;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i weights = _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(w1) << 16) | static_cast<std::uint16_t>(w0)));
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    for (; i + 8 <= n; i += 8) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(va, vb), weights), round), shift);
        const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(va, vb), weights), round), shift);
        const __m128i words = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
#endif
    for (; i < n; ++i) {
        const int v = (a[i] * w0 + b[i] * w1 + (1 << (shift - 1))) >> shift;
        out[i] = static_cast<std::uint8_t>(std::min(v, 255));
    }
}

// One target column of a horizontal pass with a fixed number of taps.
struct FlatTaps {
    int offset = 0;  // bytes from the row's start to the first tap's pixel
    int w[4] = {};
};

template <int CH, int N>
void HorizontalRow(const std::uint8_t* row, const FlatTaps* taps, std::uint16_t* out, int width) {
    constexpr int kRound = 1 << (kWeightBits - kInterBits - 1);
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = row + taps[x].offset;
        const int* w = taps[x].w;
#pragma GCC unroll 4
        for (int c = 0; c < CH; ++c) {
            int acc = kRound;
#pragma GCC unroll 4
            for (int k = 0; k < N; ++k) acc += w[k] * p[c + k * CH];
            out[x * CH + c] = static_cast<std::uint16_t>(acc >> (kWeightBits - kInterBits));
        }
    }
}

// sums[i] += a[i] * w0 + b[i] * w1 (the weights and intermediates fit in 16 bits).
void AddRows(const std::uint16_t* a, const std::uint16_t* b, int w0, int w1, std::int32_t* sums, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i weights = _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(w1) << 16) | static_cast<std::uint16_t>(w0)));
    for (; i + 8 <= n; i += 8) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i* s0 = reinterpret_cast<__m128i*>(sums + i);
        __m128i* s1 = reinterpret_cast<__m128i*>(sums + i + 4);
        _mm_storeu_si128(s0, _mm_add_epi32(_mm_loadu_si128(s0), _mm_madd_epi16(_mm_unpacklo_epi16(va, vb), weights)));
        _mm_storeu_si128(s1, _mm_add_epi32(_mm_loadu_si128(s1), _mm_madd_epi16(_mm_unpackhi_epi16(va, vb), weights)));
    }
#endif
    for (; i < n; ++i) sums[i] += a[i] * w0 + b[i] * w1;
}

// out[i] = sums[i] rounded down from the intermediate precision, at most 255.
void FinishRow(const std::int32_t* sums, std::uint8_t* out, std::size_t n) {
    constexpr int shift = kWeightBits + kInterBits;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(std::min((sums[i] + (1 << (shift - 1))) >> shift, 255));
}

template <int CH>
void ResampleT(const PixelBlock& src, const PixelBlock& dst, ScaleFilter filter) {
    const AxisTaps hx = MakeTaps(src.width, dst.width, filter);
    const AxisTaps vy = MakeTaps(src.height, dst.height, filter);
    // Horizontal pass over every source row that the vertical taps use.
    // Left uninitialised: every row the vertical taps read is written first.
    std::unique_ptr<std::uint16_t[]> inter(new std::uint16_t[static_cast<std::size_t>(dst.width) * CH * src.height]);
    int maxTaps = 1;
    for (const Tap& t : hx.taps) maxTaps = std::max(maxTaps, t.count);
    // With at most four taps per column, every column gets the same number (padded with zero
    // weights, its span moved inside the row) so that the inner loop has a fixed length.
    // A row narrower than the padded tap count takes the general loop (it must not read before it).
    const int padded = maxTaps <= 2 ? 2 : maxTaps;
    const int uniform = maxTaps <= 4 && src.width >= padded ? padded : 0;
    std::vector<FlatTaps> flat;
    if (uniform) {
        flat.reserve(hx.taps.size());
        for (const Tap& t : hx.taps) {
            FlatTaps f;
            const int first = std::min(t.first, src.width - uniform);
            f.offset = first * CH;
            for (int k = 0; k < t.count; ++k) f.w[t.first - first + k] = hx.weights[t.offset + k];
            flat.push_back(f);
        }
    }
    std::vector<char> rowNeeded(src.height, 0);
    for (const Tap& t : vy.taps)
        for (int j = 0; j < t.count; ++j) rowNeeded[t.first + j] = 1;
    for (int y = 0; y < src.height; ++y) {
        if (!rowNeeded[y]) continue;
        const std::uint8_t* row = src.data + y * src.stride;
        std::uint16_t* out = inter.get() + static_cast<std::size_t>(y) * dst.width * CH;
        switch (uniform) {
        case 2: HorizontalRow<CH, 2>(row, flat.data(), out, dst.width); continue;
        case 3: HorizontalRow<CH, 3>(row, flat.data(), out, dst.width); continue;
        case 4: HorizontalRow<CH, 4>(row, flat.data(), out, dst.width); continue;
        default: break;
        }
        for (int x = 0; x < dst.width; ++x) {
            const Tap& t = hx.taps[x];
            const int* w = hx.weights.data() + t.offset;
            int acc[CH] = {};
            const std::uint8_t* p = row + t.first * CH;
            for (int k = 0; k < t.count; ++k, p += CH)
                for (int c = 0; c < CH; ++c) acc[c] += w[k] * p[c];
            for (int c = 0; c < CH; ++c)
                out[x * CH + c] = static_cast<std::uint16_t>((acc[c] + (1 << (kWeightBits - kInterBits - 1))) >>
                                                             (kWeightBits - kInterBits));
        }
    }
    // Vertical pass: two rows at a time into 32-bit sums, then rounded into the target row.
    const std::size_t interStride = static_cast<std::size_t>(dst.width) * CH;
    std::vector<std::int32_t> sums;
    for (int y = 0; y < dst.height; ++y) {
        const Tap& t = vy.taps[y];
        const int* w = vy.weights.data() + t.offset;
        std::uint8_t* out = dst.data + y * dst.stride;
        const std::uint16_t* base = inter.get() + static_cast<std::size_t>(t.first) * interStride;
        if (t.count == 2) {
            BlendRows(base, base + interStride, w[0], w[1], out, interStride);
            continue;
        }
        sums.assign(interStride, 0);
        int k = 0;
        for (; k + 1 < t.count; k += 2)
            AddRows(base + k * interStride, base + (k + 1) * interStride, w[k], w[k + 1], sums.data(), interStride);
        if (k < t.count) AddRows(base + k * interStride, base + k * interStride, w[k], 0, sums.data(), interStride);
        FinishRow(sums.data(), out, interStride);
    }
}

template <int CH>
void NearestT(const PixelBlock& src, const PixelBlock& dst) {
    std::vector<int> xs(dst.width);
    for (int x = 0; x < dst.width; ++x)
        xs[x] = std::min(src.width - 1, static_cast<int>((static_cast<long long>(2 * x + 1) * src.width) / (2LL * dst.width)));
    for (int y = 0; y < dst.height; ++y) {
        int sy = std::min(src.height - 1, static_cast<int>((static_cast<long long>(2 * y + 1) * src.height) / (2LL * dst.height)));
        const std::uint8_t* row = src.data + sy * src.stride;
        std::uint8_t* out = dst.data + y * dst.stride;
        for (int x = 0; x < dst.width; ++x)
            for (int c = 0; c < CH; ++c) out[x * CH + c] = row[xs[x] * CH + c];
    }
}

// One level of the pyramid: averages fx by fy boxes (each 1 or 2) into a new block.
template <int CH>
void HalveT(const PixelBlock& src, int fx, int fy, std::vector<std::uint8_t>& store, PixelBlock& out) {
    out.width = src.width / fx;
    out.height = src.height / fy;
    out.channels = CH;
    out.stride = static_cast<std::ptrdiff_t>(out.width) * CH;
    store.assign(static_cast<std::size_t>(out.stride) * out.height, 0);
    out.data = store.data();
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* r0 = src.data + (y * fy) * src.stride;
        const std::uint8_t* r1 = fy == 2 ? r0 + src.stride : r0;
        std::uint8_t* o = out.data + y * out.stride;
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* a = r0 + x * fx * CH;
            const std::uint8_t* b = r1 + x * fx * CH;
            const int dx = fx == 2 ? CH : 0;
            for (int c = 0; c < CH; ++c) {
                // Along an axis that is not halved the same sample is counted twice: still 4 in all.
                int sum = a[c] + a[c + dx] + b[c] + b[c + dx];
                o[x * CH + c] = static_cast<std::uint8_t>((sum + 2) >> 2);
            }
        }
    }
}

template <int CH>
void ScaleT(const PixelBlock& region, const PixelBlock& dst, ScaleFilter filter) {
    if (filter == ScaleFilter::Nearest) {
        NearestT<CH>(region, dst);
        return;
    }
    PixelBlock level = region;
    std::vector<std::uint8_t> stores[2];
    int which = 0;
    if (filter == ScaleFilter::Smooth) {
        for (;;) {
            int fx = level.width / 2 >= dst.width ? 2 : 1;
            int fy = level.height / 2 >= dst.height ? 2 : 1;
            if (fx == 1 && fy == 1) break;
            PixelBlock next;
            HalveT<CH>(level, fx, fy, stores[which], next);
            level = next;
            which ^= 1;
        }
    }
    if (level.width == dst.width && level.height == dst.height) {
        for (int y = 0; y < dst.height; ++y)
            std::copy_n(level.data + y * level.stride, static_cast<std::size_t>(dst.width) * CH, dst.data + y * dst.stride);
        return;
    }
    ResampleT<CH>(level, dst, filter);
}

}  // namespace

bool ScalePixels(const PixelBlock& src, const RECT& srcRect, const PixelBlock& dst, ScaleFilter filter) {
    if (!src.data || !dst.data || src.channels != dst.channels || (src.channels != 3 && src.channels != 4))
        return false;
    if (dst.width <= 0 || dst.height <= 0 || src.width <= 0 || src.height <= 0) return false;
    RECT r{std::max<LONG>(srcRect.left, 0), std::max<LONG>(srcRect.top, 0), std::min<LONG>(srcRect.right, src.width),
           std::min<LONG>(srcRect.bottom, src.height)};
    if (r.right <= r.left || r.bottom <= r.top) return false;
    PixelBlock region = src;
    region.data = src.data + r.top * src.stride + static_cast<std::ptrdiff_t>(r.left) * src.channels;
    region.width = r.right - r.left;
    region.height = r.bottom - r.top;
    if (src.channels == 4)
        ScaleT<4>(region, dst, filter);
    else
        ScaleT<3>(region, dst, filter);
    return true;
}

}  // namespace zp::pict
