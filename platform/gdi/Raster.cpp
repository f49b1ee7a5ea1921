#include "Raster.h"

#include <algorithm>
#include <bit>
#include <array>
#include <climits>
#include <optional>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zp::gdi {

// The word loads and stores of the row copies take the first byte as the lowest.
static_assert(std::endian::native == std::endian::little);

std::uint32_t ApplyRop(std::uint8_t rop, std::uint32_t d, std::uint32_t s, std::uint32_t p) {
    switch (rop) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x00: return 0xFF000000u;
    case 0xFF: return 0xFFFFFFFFu;
    case 0xAA: return d;
    default: break;
    }
    // Each set bit i of the truth table contributes the minterm of (P, S, D) = bits (2, 1, 0) of i.
    std::uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(rop & (1 << i))) continue;
        std::uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        r |= term;
    }
    return (r & 0x00FFFFFFu) | 0xFF000000u;
}

void FillDevice(Canvas& canvas, const RECT& rc, std::uint32_t colour, std::uint8_t rop) {
    if (!canvas.HasPixels()) return;
    std::vector<std::uint32_t> row;
    for (const RECT& c : canvas.Clip().Rects()) {
        RECT r = zp::Intersection(c, rc);
        if (zp::IsEmptyRect(r)) continue;
        int n = r.right - r.left;
        row.resize(std::size_t(n));
        for (int y = r.top; y < r.bottom; ++y) {
            if (rop == 0xF0) {
                std::fill(row.begin(), row.end(), colour);
            } else {
                canvas.Read(y, r.left, n, row.data());
                for (auto& px : row) px = ApplyRop(rop, px, 0, colour);
            }
            canvas.Write(y, r.left, n, row.data());
        }
        canvas.Touch(r);
    }
}

namespace {

struct Span {
    int start;  // first device coordinate covered
    int size;   // positive
    bool neg;   // the caller gave a negative size
};

// A negative size covers the pixels ending at the given coordinate, as in the system's mirroring.
Span Normalise(int pos, int size) {
    if (size < 0) return Span{pos + size + 1, -size, true};
    return Span{pos, size, false};
}

struct Tap {
    int index;
    float weight;
};

// Source taps for each destination index: area coverage when shrinking, bilinear when enlarging.
std::vector<std::vector<Tap>> SmoothTaps(int dstSize, int srcSize, bool mirror, int srcStart, int lo, int hi) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(dstSize));
    double scale = double(srcSize) / double(dstSize);
    for (int i = 0; i < dstSize; ++i) {
        int k = mirror ? dstSize - 1 - i : i;
        auto& t = taps[std::size_t(i)];
        if (scale >= 1.0) {
            double a = k * scale, b = (k + 1) * scale;
            for (int s = int(std::floor(a)); s < int(std::ceil(b)); ++s) {
                double w = std::min(b, double(s + 1)) - std::max(a, double(s));
                if (w <= 0) continue;
                int idx = std::clamp(srcStart + s, lo, hi - 1);
                t.push_back(Tap{idx, float(w / scale)});
            }
        } else {
            double c = (k + 0.5) * scale - 0.5;
            int s0 = int(std::floor(c));
            double f = c - s0;
            int i0 = std::clamp(srcStart + std::clamp(s0, 0, srcSize - 1), lo, hi - 1);
            int i1 = std::clamp(srcStart + std::clamp(s0 + 1, 0, srcSize - 1), lo, hi - 1);
            t.push_back(Tap{i0, float(1.0 - f)});
            if (f > 0) t.push_back(Tap{i1, float(f)});
        }
    }
    return taps;
}

inline int NearestIndex(int i, int dstSize, int srcSize, bool mirror) {
    int k = mirror ? dstSize - 1 - i : i;
    return int((std::int64_t(2 * k + 1) * srcSize) / (std::int64_t(2) * dstSize));
}

std::uint32_t MonoToColour(std::uint32_t px, const BlitParams& p) {
    return (px & 0x00FFFFFFu) ? ArgbFromColorref(p.dstBk) : ArgbFromColorref(p.dstText);
}

std::uint32_t ColourToMono(std::uint32_t px, const BlitParams& p) {
    return ColorrefFromArgb(px) == (p.srcBk & 0xFFFFFF) ? 0xFFFFFFFFu : 0xFF000000u;
}

std::uint32_t BlendPixel(std::uint32_t d, std::uint32_t s, const BLENDFUNCTION& bf) {
    unsigned sca = bf.SourceConstantAlpha;
    unsigned sa = (bf.AlphaFormat & AC_SRC_ALPHA) ? ((s >> 24) * sca + 127) / 255 : sca;
    std::uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        unsigned sc = (s >> sh) & 0xFF, dc = (d >> sh) & 0xFF;
        unsigned v = (bf.AlphaFormat & AC_SRC_ALPHA) ? (sc * sca + 127) / 255 + (dc * (255 - sa) + 127) / 255
                                                     : (sc * sca + dc * (255 - sca) + 127) / 255;
        out |= std::min(v, 255u) << sh;
    }
    return out;
}


// The final combination of one destination row with its source row (or the pattern alone).
void CombineRow(std::uint32_t* drow, const std::uint32_t* line, const char* skip, int n, bool needSource,
                bool srcMono, bool dstMono, const BlitParams& p) {
    for (int i = 0; i < n; ++i) {
        if (skip && skip[i]) continue;
        std::uint32_t s = needSource ? line[i] : 0;
        if (needSource && p.keyed && (ColorrefFromArgb(s) & 0xFFFFFF) == (p.key & 0xFFFFFF)) continue;
        if (srcMono && !dstMono) s = MonoToColour(s, p);
        else if (dstMono && !srcMono && needSource) s = ColourToMono(s, p);
        std::uint32_t& d = drow[i];
        if (p.blend) d = BlendPixel(d, s, p.blendFn);
        else if (p.keyed) d = s;
        else d = ApplyRop(p.rop, d, s, p.pattern);
    }
}

// Moves n pixels of one row from one memory layout to another.
using RowCopy = void (*)(const std::uint8_t* src, std::uint8_t* dst, int n);

bool Overlaps(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) { return a < b + bytes && b < a + bytes; }

void Copy32(const std::uint8_t* src, std::uint8_t* dst, int n) { std::memmove(dst, src, std::size_t(n) * 4); }
void Copy24(const std::uint8_t* src, std::uint8_t* dst, int n) { std::memmove(dst, src, std::size_t(n) * 3); }

// 32-bit words into a window surface, which keeps every pixel opaque.
void Opaque32From32(const std::uint8_t* src, std::uint8_t* dst, int n) {
    const std::size_t bytes = std::size_t(n) * 4;
    if (Overlaps(src, dst, bytes)) {
        std::memmove(dst, src, bytes);
        src = dst;
    }
    for (int i = 0; i < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, src + std::size_t(i) * 4, 4);
        v |= 0xFF000000u;
        std::memcpy(dst + std::size_t(i) * 4, &v, 4);
    }
}

// Blue, green, red bytes into opaque 32-bit words: a four-byte load per pixel whose top byte (the
// next pixel's blue) the alpha replaces; the last pixel is read byte by byte to stay in the row.
void Opaque32From24(const std::uint8_t* src, std::uint8_t* dst, int n) {
    int i = 0;
    for (; i + 1 < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, src + std::size_t(i) * 3, 4);
        v |= 0xFF000000u;
        std::memcpy(dst + std::size_t(i) * 4, &v, 4);
    }
    if (i < n) {
        const std::uint8_t* p = src + std::size_t(i) * 3;
        const std::uint32_t v = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        std::memcpy(dst + std::size_t(i) * 4, &v, 4);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels per step with a byte shuffle, on processors that have one: the sixteen-byte load
// must stay inside the row, so the last pixels take the word loop.
__attribute__((target("ssse3"))) void Opaque32From24Shuffle(const std::uint8_t* src, std::uint8_t* dst, int n) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 6 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + std::size_t(i) * 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + std::size_t(i) * 4),
                         _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
    }
    Opaque32From24(src + std::size_t(i) * 3, dst + std::size_t(i) * 4, n - i);
}
#endif

// 32-bit words into blue, green, red bytes: a four-byte store per pixel whose top byte the next
// pixel overwrites; the last pixel is written byte by byte.
void Bgr24From32(const std::uint8_t* src, std::uint8_t* dst, int n) {
    int i = 0;
    for (; i + 1 < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, src + std::size_t(i) * 4, 4);
        std::memcpy(dst + std::size_t(i) * 3, &v, 4);
    }
    if (i < n) {
        const std::uint8_t* p = src + std::size_t(i) * 4;
        std::uint8_t* q = dst + std::size_t(i) * 3;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
    }
}

// The row mover for a pair of layouts, or null when a format has to be decoded pixel by pixel.
RowCopy PickRowCopy(RowLayout src, RowLayout dst) {
    if (src == RowLayout::Other || dst == RowLayout::Other) return nullptr;
    if (src == RowLayout::Bgr24) {
        if (dst == RowLayout::Bgr24) return Copy24;
#if defined(__x86_64__) || defined(__i386__)
        static const bool shuffle = __builtin_cpu_supports("ssse3");
        if (shuffle) return Opaque32From24Shuffle;
#endif
        return Opaque32From24;
    }
    // Both 32-bit layouts read as the stored words.
    switch (dst) {
    case RowLayout::Opaque32: return Opaque32From32;
    case RowLayout::Bgra32: return Copy32;
    case RowLayout::Bgr24: return Bgr24From32;
    default: return nullptr;
    }
}

// Source rows of a smooth blit, kept while successive destination rows still need them.
class RowCache {
public:
    RowCache(const Canvas& src, int left, int width) : m_src(src), m_left(left), m_width(width) {}
    const std::uint32_t* Get(int y) {
        auto it = m_rows.find(y);
        if (it != m_rows.end()) return it->second.data();
        if (m_rows.size() > 64) m_rows.clear();
        std::vector<std::uint32_t> data(static_cast<std::size_t>(m_width));
        m_src.Read(y, m_left, m_width, data.data());
        return m_rows.emplace(y, std::move(data)).first->second.data();
    }

private:
    const Canvas& m_src;
    int m_left;
    int m_width;
    std::unordered_map<int, std::vector<std::uint32_t>> m_rows;
};

}  // namespace

void Blit(Canvas& dst, const Canvas* src, const BlitParams& p) {
    if (!dst.HasPixels() || p.dw == 0 || p.dh == 0) return;
    bool needSource = p.keyed || p.blend || RopUsesSource(p.rop);
    if (needSource && (!src || !src->HasPixels() || p.sw == 0 || p.sh == 0)) return;
    if (RopUsesPattern(p.rop) && !p.hasPattern && !p.keyed && !p.blend) return;

    Span dx = Normalise(p.dx, p.dw), dy = Normalise(p.dy, p.dh);
    Span sx = needSource ? Normalise(p.sx, p.sw) : Span{0, 1, false};
    Span sy = needSource ? Normalise(p.sy, p.sh) : Span{0, 1, false};
    bool mirrorX = needSource && dx.neg != sx.neg;
    bool mirrorY = needSource && dy.neg != sy.neg;
    RECT dstRect{dx.start, dy.start, dx.start + dx.size, dy.start + dy.size};
    RECT srcBounds = needSource ? src->Bounds() : RECT{0, 0, 1, 1};
    bool srcMono = needSource && src->IsMonoDdb();
    bool dstMono = dst.IsMonoDdb();
    bool stretched = needSource && (sx.size != dx.size || sy.size != dy.size);
    bool smooth = p.smooth && stretched && !p.keyed && !srcMono && !dstMono;
    // A plain copy moves whole rows: the path video frames and off-screen buffers take.
    bool plainCopy = needSource && !stretched && !mirrorX && !mirrorY && p.rop == 0xCC && !p.keyed && !p.blend &&
                     !srcMono && !dstMono;

    std::vector<std::vector<Tap>> colTaps, rowTaps;
    if (smooth) {
        colTaps = SmoothTaps(dx.size, sx.size, mirrorX, sx.start, srcBounds.left, srcBounds.right);
        rowTaps = SmoothTaps(dy.size, sy.size, mirrorY, sy.start, srcBounds.top, srcBounds.bottom);
    }
    std::vector<std::uint32_t> drow, line;
    std::vector<int> colIndex;
    std::vector<char> skip;
    std::vector<float> acc;

    for (const RECT& c : dst.Clip().Rects()) {
        RECT r = zp::Intersection(c, dstRect);
        if (zp::IsEmptyRect(r)) continue;

        if (plainCopy) {
            // Only the part that the source covers is copied; the rest keeps its pixels.
            int ox = sx.start - dstRect.left, oy = sy.start - dstRect.top;
            RECT q{std::max(r.left, srcBounds.left - ox), std::max(r.top, srcBounds.top - oy),
                   std::min(r.right, srcBounds.right - ox), std::min(r.bottom, srcBounds.bottom - oy)};
            if (q.right <= q.left || q.bottom <= q.top) continue;
            int n = q.right - q.left;
            if (RowCopy copy = PickRowCopy(src->Layout(), dst.Layout())) {
                for (int y = q.top; y < q.bottom; ++y) copy(src->RowAt(y + oy, q.left + ox), dst.RowAt(y, q.left), n);
                dst.Touch(q);
                continue;
            }
            line.resize(static_cast<std::size_t>(n));
            for (int y = q.top; y < q.bottom; ++y) {
                src->Read(y + oy, q.left + ox, n, line.data());
                dst.Write(y, q.left, n, line.data());
            }
            dst.Touch(q);
            continue;
        }

        int n = r.right - r.left;
        drow.resize(static_cast<std::size_t>(n));
        line.resize(static_cast<std::size_t>(n));
        skip.assign(static_cast<std::size_t>(n), 0);

        // Source columns for this strip, and the span of source pixels they read.
        int srcLeft = 0, srcRight = 0;
        if (needSource) {
            srcLeft = INT_MAX;
            srcRight = INT_MIN;
            if (smooth) {
                for (int i = 0; i < n; ++i)
                    for (const Tap& t : colTaps[static_cast<std::size_t>(r.left + i - dstRect.left)]) {
                        srcLeft = std::min(srcLeft, t.index);
                        srcRight = std::max(srcRight, t.index + 1);
                    }
            } else {
                colIndex.assign(static_cast<std::size_t>(n), -1);
                for (int i = 0; i < n; ++i) {
                    int k = r.left + i - dstRect.left;
                    int sxi = sx.start + (stretched ? NearestIndex(k, dx.size, sx.size, mirrorX)
                                                    : (mirrorX ? dx.size - 1 - k : k));
                    if (sxi < srcBounds.left || sxi >= srcBounds.right) {
                        skip[static_cast<std::size_t>(i)] = 1;  // outside the source: unchanged
                        continue;
                    }
                    colIndex[static_cast<std::size_t>(i)] = sxi;
                    srcLeft = std::min(srcLeft, sxi);
                    srcRight = std::max(srcRight, sxi + 1);
                }
            }
            if (srcRight <= srcLeft) continue;
        }
        int srcW = srcRight - srcLeft;
        // A copy whose every pixel has a source writes the resampled row as it is.
        bool direct = needSource && p.rop == 0xCC && !p.keyed && !p.blend && !srcMono && !dstMono &&
                      std::find(skip.begin(), skip.end(), 1) == skip.end();
        std::vector<std::uint32_t> srow(needSource && !smooth ? static_cast<std::size_t>(srcW) : 0);
        std::optional<RowCache> cache;
        if (smooth) {
            cache.emplace(*src, srcLeft, srcW);
            acc.resize(static_cast<std::size_t>(srcW) * 4);
        }

        for (int y = r.top; y < r.bottom; ++y) {
            if (needSource && smooth) {
                // Vertical pass over the needed columns, then the horizontal taps of each pixel.
                std::fill(acc.begin(), acc.end(), 0.0f);
                for (const Tap& ry : rowTaps[static_cast<std::size_t>(y - dstRect.top)]) {
                    const std::uint32_t* sr = cache->Get(ry.index);
                    float w = ry.weight;
                    for (int x = 0; x < srcW; ++x) {
                        std::uint32_t px = sr[x];
                        float* a = &acc[static_cast<std::size_t>(x) * 4];
                        a[0] += w * float(px & 0xFF);
                        a[1] += w * float((px >> 8) & 0xFF);
                        a[2] += w * float((px >> 16) & 0xFF);
                        a[3] += w * float(px >> 24);
                    }
                }
                auto ch = [](float v) { return std::uint32_t(std::clamp(int(v + 0.5f), 0, 255)); };
                for (int i = 0; i < n; ++i) {
                    float b = 0, g = 0, rr = 0, al = 0;
                    for (const Tap& cx : colTaps[static_cast<std::size_t>(r.left + i - dstRect.left)]) {
                        const float* a = &acc[static_cast<std::size_t>(cx.index - srcLeft) * 4];
                        b += cx.weight * a[0];
                        g += cx.weight * a[1];
                        rr += cx.weight * a[2];
                        al += cx.weight * a[3];
                    }
                    line[static_cast<std::size_t>(i)] = ch(b) | (ch(g) << 8) | (ch(rr) << 16) | (ch(al) << 24);
                }
            } else if (needSource) {
                int k = y - dstRect.top;
                int syi = sy.start + (stretched ? NearestIndex(k, dy.size, sy.size, mirrorY)
                                                : (mirrorY ? dy.size - 1 - k : k));
                if (syi < srcBounds.top || syi >= srcBounds.bottom) continue;  // outside the source: unchanged
                src->Read(syi, srcLeft, srcW, srow.data());
                for (int i = 0; i < n; ++i) {
                    int sxi = colIndex[static_cast<std::size_t>(i)];
                    if (sxi >= 0) line[static_cast<std::size_t>(i)] = srow[static_cast<std::size_t>(sxi - srcLeft)];
                }
            }
            if (direct) {
                dst.Write(y, r.left, n, line.data());
                continue;
            }
            dst.Read(y, r.left, n, drow.data());
            CombineRow(drow.data(), line.data(), needSource ? skip.data() : nullptr, n, needSource, srcMono, dstMono,
                       p);
            dst.Write(y, r.left, n, drow.data());
        }
        dst.Touch(r);
    }
}

}  // namespace zp::gdi
