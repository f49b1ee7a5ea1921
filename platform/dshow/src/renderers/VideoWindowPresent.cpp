// Presenting the windowed video renderer's frame: converted and scaled with swscale straight into
// the window's part of its top-level surface, or through a scratch buffer of what shows.
#include "renderers/VideoWindowRenderer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "renderers/VisiblePart.h"
#include "windows.h"
#include "zp/WindowSurface.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace zp::dshow {
namespace {

inline uint32_t ToPixel(COLORREF c) {
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}

// The widest group of pixels libswscale's output code writes at once (see PresentOnceLocked).
constexpr int kScalerGroup = 32;

}  // namespace

void VideoWindowRenderer::Repaint() {
    std::lock_guard<std::mutex> guard(m_frameLock);
    PresentLocked();
}

RECT VideoWindowRenderer::DestinationLocked() {
    if (!m_bDefaultDest) return m_rcDest;
    RECT client{0, 0, 0, 0};
    if (HWND hwnd = m_hwnd.load()) GetClientRect(hwnd, &client);
    return client;
}

void VideoWindowRenderer::PresentLocked() {
    // A window that moves or a window put over it while the frame is on its way has the frame
    // drawn again for the new layout; one that keeps changing gets it at its next paint.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (PresentOnceLocked()) return;
}

void VideoWindowRenderer::OffsetPlanes(const uint8_t* src[4], const int srcStride[4], int left, int top) const {
    if (m_format.planarYuv) {
        src[0] += ptrdiff_t(top) * srcStride[0] + left;
        const int chromaBytes = m_format.planes == 2 ? 2 : 1;
        for (int p = 1; p < m_format.planes; ++p) src[p] += ptrdiff_t(top / 2) * srcStride[p] + (left / 2) * chromaBytes;
    } else {
        src[0] += ptrdiff_t(top) * srcStride[0] + ptrdiff_t(left) * m_format.pixelBytes;
    }
}

bool VideoWindowRenderer::PresentOnceLocked() {
    HWND hwnd = m_hwnd.load();
    if (!hwnd) return true;
    DrawTarget target;
    if (!win::GetDrawTarget(hwnd, true, target) || !target.surface || target.visible.IsEmpty()) return true;
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    RECT picture = PictureRect(DestinationLocked());
    auto toSurface = [&](RECT r) {
        OffsetRect(&r, target.origin.x, target.origin.y);
        return r;
    };
    const RECT clientS = toSurface(client);
    const RECT pictureS = toSurface(picture);
    const int pw = picture.right - picture.left, ph = picture.bottom - picture.top;
    const bool drawPicture = m_bHaveFrame && pw > 0 && ph > 0 && m_rcSource.right > m_rcSource.left &&
                             m_rcSource.bottom > m_rcSource.top;

    const uint8_t* frame = m_pShown;
    if (drawPicture && AdjustFrame(m_pShown, m_adjusted.data(), m_format)) frame = m_adjusted.data();

    Surface& s = *target.surface;
    Region painted = target.visible;
    painted.Intersect(clientS);
    {
        std::lock_guard<std::mutex> surfaceGuard(s.lock);
        if (win::LayoutGeneration() != target.layout) return false;  // the target is out of date
        if (s.pixels.size() < size_t(s.width) * size_t(s.height)) return true;
        Region background = painted;
        if (drawPicture) background.Subtract(pictureS);
        const uint32_t fill = ToPixel(BackgroundColour());
        for (const RECT& r : background.Rects())
            for (LONG y = r.top; y < r.bottom; ++y)
                std::fill_n(s.pixels.data() + size_t(y) * s.width + r.left, r.right - r.left, fill);

        if (drawPicture) {
            Region shown = painted;
            shown.Intersect(pictureS);
            if (!shown.IsEmpty()) {
                // Source planes from the source rectangle's corner (chroma on whole 2x2 blocks).
                const uint8_t* src[4];
                int srcStride[4];
                m_format.PlanePointers(frame, src, srcStride);
                const bool yuv = m_format.planarYuv || m_format.packedYuv;
                const int sl = yuv ? (m_rcSource.left & ~1) : m_rcSource.left;
                const int st = m_format.planarYuv ? (m_rcSource.top & ~1) : m_rcSource.top;
                const int sw = m_rcSource.right - sl, sh = m_rcSource.bottom - st;
                OffsetPlanes(src, srcStride, sl, st);
                {
                    Region hidden(pictureS);
                    hidden.Subtract(shown);
                    // libswscale's vector code writes whole groups of pixels, so a row whose width is
                    // not a multiple of the group gets a few pixels written past its end: those belong
                    // to whatever is right of the picture (a neighbour window, the next row, or past
                    // the surface on its last row) and must come out as they were.
                    const bool exact = pw % kScalerGroup == 0;
                    if (hidden.IsEmpty() && (exact || pictureS.right + kScalerGroup <= s.width)) {
                        // All of the picture shows: scale straight into the surface.
                        uint32_t* corner = s.pixels.data() + size_t(pictureS.top) * s.width + pictureS.left;
                        if (!exact) {
                            m_overrun.resize(size_t(ph) * kScalerGroup);
                            for (int y = 0; y < ph; ++y)
                                std::memcpy(m_overrun.data() + size_t(y) * kScalerGroup, corner + size_t(y) * s.width + pw,
                                            kScalerGroup * 4);
                        }
                        m_scaler.Scale(src, srcStride, sw, sh, AVPixelFormat(m_format.pixelFormat),
                                       reinterpret_cast<uint8_t*>(corner), s.width * 4, pw, ph);
                        if (!exact)
                            for (int y = 0; y < ph; ++y)
                                std::memcpy(corner + size_t(y) * s.width + pw, m_overrun.data() + size_t(y) * kScalerGroup,
                                            kScalerGroup * 4);
                    } else {
                        // Only the part that shows is scaled when it is much smaller than the picture
                        // (a picture zoomed far past its window): the work and the buffer follow what
                        // shows, at the whole picture's scale. Otherwise the whole picture is scaled.
                        const RECT seen = shown.Bounds();
                        const int vl = seen.left - pictureS.left, vt = seen.top - pictureS.top;
                        const int vr = seen.right - pictureS.left, vb = seen.bottom - pictureS.top;
                        CropSpan cx{0, sw, 0, pw}, cy{0, sh, 0, ph};
                        if (int64_t(vr - vl) * (vb - vt) * 2 < int64_t(pw) * ph) {
                            cx = CropForVisible(sw, pw, vl, vr, yuv ? 2 : 1);
                            cy = CropForVisible(sh, ph, vt, vb, m_format.planarYuv ? 2 : 1);
                            OffsetPlanes(src, srcStride, cx.srcBegin, cy.srcBegin);
                        }
                        const int ow = cx.dstEnd - cx.dstBegin, oh = cy.dstEnd - cy.dstBegin;
                        // Rows padded to whole groups, so nothing spills into the next row.
                        const int stride = (ow + kScalerGroup - 1) / kScalerGroup * kScalerGroup;
                        m_scratch.resize(size_t(stride) * size_t(oh));
                        const bool scaled = ow > 0 && oh > 0 &&
                                            m_scaler.Scale(src, srcStride, cx.srcEnd - cx.srcBegin, cy.srcEnd - cy.srcBegin,
                                                           AVPixelFormat(m_format.pixelFormat),
                                                           reinterpret_cast<uint8_t*>(m_scratch.data()), stride * 4, ow, oh);
                        const LONG partLeft = pictureS.left + cx.dstBegin, partTop = pictureS.top + cy.dstBegin;
                        RECT part{partLeft, partTop, partLeft + ow, partTop + oh};
                        Region copied = shown;
                        copied.Intersect(part);
                        if (scaled)
                            for (const RECT& r : copied.Rects())
                                for (LONG y = r.top; y < r.bottom; ++y)
                                    std::memcpy(s.pixels.data() + size_t(y) * s.width + r.left,
                                                m_scratch.data() + size_t(y - partTop) * stride + (r.left - partLeft),
                                                size_t(r.right - r.left) * 4);
                    }
                }
            }
        }
        ++s.generation;
    }
    win::SurfaceChanged(target.surface, painted.Bounds());
    return true;
}

}  // namespace zp::dshow
