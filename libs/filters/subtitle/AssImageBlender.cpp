/*
 * Draws a list of coverage bitmaps in one colour each onto a video frame, in place. BlendAssImages
 * checks the frame, then clips each image and hands it to the RGB or the planar routine. Both
 * multiply a pixel's coverage by the image's opacity and mix the colour in with that weight. The
 * clip rectangle keeps the inner loops inside both the bitmap and the frame, so they make no
 * further bounds checks on the frame.
 */
#include "subtitle/AssImageBlender.h"

#include <algorithm>

namespace zp::subtitle {
namespace {

// (a * b) / 255 rounded, exact for 8-bit operands.
inline int Mul255(int a, int b) {
    // Replaces the division by shifts. For 128 * 128, t is 16512, and (16512 + 64) >> 8 gives 64,
    // where 16384 / 255 is 64.25. Full coverage at full opacity gives exactly 255.
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Weighted mean of old and new value, with 127 added for rounding. Alpha must lie in 0..255: 0
// returns dst unchanged and 255 returns src.
inline uint8_t Mix(uint8_t dst, int src, int alpha) {
    return static_cast<uint8_t>((dst * (255 - alpha) + src * alpha + 127) / 255);
}

struct Clip {
    int x0, y0, x1, y1;  // image-relative visible area, exclusive ends
};

// An image 10 wide at dst_x -3 gives x0 = 3 and x1 = 10, so its first three columns are skipped.
// Returns false when nothing is visible, and the clip must then not be used.
bool ClipImage(const ASS_Image& img, int width, int height, Clip& clip) {
    clip.x0 = std::max(0, -img.dst_x);
    clip.y0 = std::max(0, -img.dst_y);
    clip.x1 = std::min(img.w, width - img.dst_x);
    clip.y1 = std::min(img.h, height - img.dst_y);
    return clip.x0 < clip.x1 && clip.y0 < clip.y1;
}

void BlendRgb32(const ASS_Image& img, const SubtitleFrame& frame, const Clip& c, int opacity) {
    const int r = (img.color >> 24) & 0xFF, g = (img.color >> 16) & 0xFF, b = (img.color >> 8) & 0xFF;
    for (int y = c.y0; y < c.y1; ++y) {
        const uint8_t* src = img.bitmap + static_cast<ptrdiff_t>(y) * img.stride;
        // Points at the image's column 0, which lies left of the row's start when dst_x is
        // negative. Only offsets from c.x0 on are inside the frame.
        uint8_t* dst = frame.m_planes[0] + static_cast<ptrdiff_t>(img.dst_y + y) * frame.m_strides[0] +
                       static_cast<ptrdiff_t>(img.dst_x) * 4;
        for (int x = c.x0; x < c.x1; ++x) {
            const int coverage = src[x];
            if (coverage == 0) continue;
            const int a = Mul255(coverage, opacity);
            uint8_t* px = dst + x * 4;
            // Bytes lie in the order blue, green, red. The fourth byte of the pixel is left as it
            // was.
            px[0] = Mix(px[0], b, a);
            px[1] = Mix(px[1], g, a);
            px[2] = Mix(px[2], r, a);
        }
    }
}

void BlendPlanar(const ASS_Image& img, const SubtitleFrame& frame, const Clip& c, int opacity) {
    const int r = (img.color >> 24) & 0xFF, g = (img.color >> 16) & 0xFF, b = (img.color >> 8) & 0xFF;
    // Limited range: white gives (56100 + 128) >> 8 = 219, plus 16 = 235, and black gives 16.
    // Greys get 128 in both chroma values.
    const int yv = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    const int uv = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    const int vv = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;

    for (int y = c.y0; y < c.y1; ++y) {
        const uint8_t* src = img.bitmap + static_cast<ptrdiff_t>(y) * img.stride;
        uint8_t* dst = frame.m_planes[0] + static_cast<ptrdiff_t>(img.dst_y + y) * frame.m_strides[0] + img.dst_x;
        for (int x = c.x0; x < c.x1; ++x) {
            if (src[x] != 0) dst[x] = Mix(dst[x], yv, Mul255(src[x], opacity));
        }
    }

    const bool yv12 = frame.m_format == SubtitleFrameFormat::YV12;
    // YV12 stores the V plane before the U plane, so the two indices swap.
    uint8_t* uPlane = frame.m_planes[yv12 ? 2 : 1];
    uint8_t* vPlane = frame.m_planes[yv12 ? 1 : 2];
    const ptrdiff_t uStride = frame.m_strides[yv12 ? 2 : 1], vStride = frame.m_strides[yv12 ? 1 : 2];
    // Frame coordinates of the visible area, then the chroma samples that touch it.
    const int fx0 = img.dst_x + c.x0, fx1 = img.dst_x + c.x1, fy0 = img.dst_y + c.y0, fy1 = img.dst_y + c.y1;
    // The last visible pixel is fy1 - 1, so its half is the last chroma row. Columns 3 to 5 touch
    // chroma samples 1 and 2.
    for (int cy = fy0 / 2; cy <= (fy1 - 1) / 2; ++cy) {
        for (int cx = fx0 / 2; cx <= (fx1 - 1) / 2; ++cx) {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy) {
                const int fy = cy * 2 + dy;
                if (fy < fy0 || fy >= fy1) continue;
                const uint8_t* src = img.bitmap + static_cast<ptrdiff_t>(fy - img.dst_y) * img.stride;
                for (int dx = 0; dx < 2; ++dx) {
                    const int fx = cx * 2 + dx;
                    if (fx >= fx0 && fx < fx1) sum += src[fx - img.dst_x];
                }
            }
            if (sum == 0) continue;
            // The sum is divided by four even when part of the block is clipped, so a single
            // covered pixel of 255 gives (255 + 2) / 4 = 64 and edges tint softly.
            const int a = Mul255((sum + 2) / 4, opacity);
            uint8_t* u = uPlane + static_cast<ptrdiff_t>(cy) * uStride + cx;
            uint8_t* v = vPlane + static_cast<ptrdiff_t>(cy) * vStride + cx;
            *u = Mix(*u, uv, a);
            *v = Mix(*v, vv, a);
        }
    }
}

}  // namespace

void BlendAssImages(const ASS_Image* images, const SubtitleFrame& frame) {
    if (frame.m_planes[0] == nullptr || frame.m_nWidth <= 0 || frame.m_nHeight <= 0) return;
    const bool planar = frame.m_format != SubtitleFrameFormat::RGB32;
    if (planar && (frame.m_planes[1] == nullptr || frame.m_planes[2] == nullptr)) return;
    for (const ASS_Image* img = images; img != nullptr; img = img->next) {
        if (img->w <= 0 || img->h <= 0 || img->bitmap == nullptr) continue;
        // The low byte of the colour is transparency, not opacity: 0 is solid and 255 is
        // invisible.
        const int opacity = 255 - static_cast<int>(img->color & 0xFF);
        if (opacity == 0) continue;
        Clip clip;
        if (!ClipImage(*img, frame.m_nWidth, frame.m_nHeight, clip)) continue;
        if (planar) {
            BlendPlanar(*img, frame, clip, opacity);
        } else {
            BlendRgb32(*img, frame, clip, opacity);
        }
    }
}

}  // namespace zp::subtitle
