// Colour controls on YUV and RGB frames.
#include "renderers/ColourAdjust.h"

#include <algorithm>
#include <cmath>
#include <numbers>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace zp::dshow {
namespace {

// Changes brightness, contrast, gamma, hue and saturation of a frame in place. Set turns the
// settings into a 256-entry luma table and a 2x2 chroma matrix scaled by 1024, so that the
// per-pixel work is a lookup and integer sums. Apply walks the rows by layout and passes each to
// the luma, chroma or RGB routine, which all use the table and matrix from the last Set.
inline uint8_t Clamp8(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void ColourAdjust::Set(const ColourSettings& s) {
    m_settings = s;
    m_bNeutral = s.IsNeutral();
    const double gamma = s.gamma > 0 ? s.gamma : 1.0;
    for (int y = 0; y < 256; ++y) {
        // Gamma works on the nominal 16..235 range; levels outside it keep their distance.
        double v = (y - 16) / 219.0;
        // With gamma 2, level 71 is 0.251, its root 0.501, and the result 126. Negative values
        // skip pow, which has no real result for them.
        if (gamma != 1.0 && v > 0) v = std::pow(std::min(v, 1.0), 1.0 / gamma) + std::max(v - 1.0, 0.0);
        double out = v * 219.0 * s.contrast + 16.0 + s.brightness;
        m_luma[y] = Clamp8(int(std::lround(out)));
    }
    const double sat = s.colour ? s.saturation : 0.0;
    const double rad = s.hue * std::numbers::pi / 180.0;
    // A hue of 90 with saturation 1 gives 0, -1024, 1024, 0, which turns (U, V) = (100, 0) into
    // (0, 100).
    m_m00 = int(std::lround(sat * std::cos(rad) * 1024));
    m_m01 = int(std::lround(-sat * std::sin(rad) * 1024));
    m_m10 = int(std::lround(sat * std::sin(rad) * 1024));
    m_m11 = int(std::lround(sat * std::cos(rad) * 1024));
}

void ColourAdjust::ApplyLuma(uint8_t* p, int count, int step) const {
    for (int i = 0; i < count; ++i, p += step) *p = m_luma[*p];
}

void ColourAdjust::ApplyChroma(uint8_t* u, uint8_t* v, int count, int step) const {
    for (int i = 0; i < count; ++i, u += step, v += step) {
        // Both values are read before either is written, since each result needs the old U and the
        // old V. The 512 added below is half of 1024 and rounds the shift.
        const int cu = *u - 128, cv = *v - 128;
        *u = Clamp8(128 + ((m_m00 * cu + m_m01 * cv + 512) >> 10));
        *v = Clamp8(128 + ((m_m10 * cu + m_m11 * cv + 512) >> 10));
    }
}

void ColourAdjust::ApplyRgb(uint8_t* p, int count, int bpp) const {
    // BT.601 to YUV, adjust, and back, in integer arithmetic.
    for (int i = 0; i < count; ++i, p += bpp) {
        const int b = p[0], g = p[1], r = p[2];
        int y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
        // U and V stay centred on zero here, without the usual 128, so the matrix applies
        // directly.
        int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8);
        int v = ((112 * r - 94 * g - 18 * b + 128) >> 8);
        y = m_luma[Clamp8(y)];
        const int nu = (m_m00 * u + m_m01 * v + 512) >> 10;
        const int nv = (m_m10 * u + m_m11 * v + 512) >> 10;
        const int c = 298 * (y - 16);
        p[2] = Clamp8((c + 409 * nv + 128) >> 8);
        p[1] = Clamp8((c - 100 * nu - 208 * nv + 128) >> 8);
        p[0] = Clamp8((c + 516 * nu + 128) >> 8);
    }
}

void ColourAdjust::Apply(uint8_t* frame, const VideoFormat& f) const {
    // The early return also spares RGB frames a rounding loss: pure red (255, 0, 0) would come
    // back from ApplyRgb as (255, 1, 0) even with neutral settings.
    if (m_bNeutral || !frame || !f.Adjustable()) return;
    uint8_t* data[4];
    int linesize[4];
    f.PlanePointers(frame, data, linesize);
    const int w = f.width, h = f.height;
    if (f.planarYuv) {
        for (int y = 0; y < h; ++y) ApplyLuma(data[0] + ptrdiff_t(y) * linesize[0], w, 1);
        const int cw = w / 2, ch = h / 2;
        for (int y = 0; y < ch; ++y) {
            if (f.planes == 2) {  // NV12: U and V interleaved
                uint8_t* row = data[1] + ptrdiff_t(y) * linesize[1];
                ApplyChroma(row, row + 1, cw, 2);
            } else {
                ApplyChroma(data[1] + ptrdiff_t(y) * linesize[1], data[2] + ptrdiff_t(y) * linesize[2], cw, 1);
            }
        }
    } else if (f.packedYuv) {
        const bool yuyv = f.pixelFormat == AV_PIX_FMT_YUYV422;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = data[0] + ptrdiff_t(y) * linesize[0];
            // YUY2: Y0 U Y1 V; UYVY: U Y0 V Y1.
            ApplyLuma(row + (yuyv ? 0 : 1), w, 2);
            // Two pixels share one U and one V, hence half the width and a step of four bytes.
            ApplyChroma(row + (yuyv ? 1 : 0), row + (yuyv ? 3 : 2), w / 2, 4);
        }
    } else {
        // With four bytes per pixel the fourth is stepped over and keeps its value.
        const int bpp = f.subtype == MEDIASUBTYPE_RGB24 ? 3 : 4;
        for (int y = 0; y < h; ++y) ApplyRgb(data[0] + ptrdiff_t(y) * linesize[0], w, bpp);
    }
}

}  // namespace zp::dshow
