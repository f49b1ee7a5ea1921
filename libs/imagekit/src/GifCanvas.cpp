#include "GifCanvas.h"

#include <algorithm>
#include <cstring>

namespace zp::ik {

RECT UnionRects(const RECT& a, const RECT& b) {
    const bool aEmpty = a.right <= a.left || a.bottom <= a.top;
    const bool bEmpty = b.right <= b.left || b.bottom <= b.top;
    if (aEmpty) return bEmpty ? RECT{0, 0, 0, 0} : b;
    if (bEmpty) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

GifCanvas::GifCanvas(std::shared_ptr<const FrameList> frames, const pict::PixelBlock& target)
    : m_frames(std::move(frames)), m_target(target) {}

void GifCanvas::CaptureBackground() {
    const std::size_t row = static_cast<std::size_t>(m_target.width) * 3;
    m_background.resize(row * m_target.height);
    for (int y = 0; y < m_target.height; ++y)
        std::memcpy(m_background.data() + row * y, m_target.data + y * m_target.stride, row);
}

void GifCanvas::RestoreBackground() {
    CopyArea({0, 0, m_target.width, m_target.height}, m_background, static_cast<std::ptrdiff_t>(m_target.width) * 3);
}

RECT GifCanvas::FrameRect(const pict::GifFrame& f) const {
    const int w = std::min(m_frames->gif.width, m_target.width);
    const int h = std::min(m_frames->gif.height, m_target.height);
    RECT rc{std::max(0, f.left), std::max(0, f.top), std::min(w, f.left + f.width), std::min(h, f.top + f.height)};
    if (rc.right <= rc.left || rc.bottom <= rc.top) return {0, 0, 0, 0};
    return rc;
}

void GifCanvas::CopyArea(const RECT& rc, const std::vector<std::uint8_t>& from, std::ptrdiff_t fromStride) {
    if (rc.right <= rc.left || rc.bottom <= rc.top || from.empty()) return;
    const std::size_t bytes = static_cast<std::size_t>(rc.right - rc.left) * 3;
    for (int y = rc.top; y < rc.bottom; ++y)
        std::memcpy(m_target.data + y * m_target.stride + rc.left * 3, from.data() + y * fromStride + rc.left * 3, bytes);
}

void GifCanvas::SaveArea(const RECT& rc) {
    m_savedRect = rc;
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(m_target.width) * 3;
    m_saved.assign(static_cast<std::size_t>(row) * m_target.height, 0);
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    const std::size_t bytes = static_cast<std::size_t>(rc.right - rc.left) * 3;
    for (int y = rc.top; y < rc.bottom; ++y)
        std::memcpy(m_saved.data() + y * row + rc.left * 3, m_target.data + y * m_target.stride + rc.left * 3, bytes);
}

RECT GifCanvas::Compose(int index) {
    const auto& frames = m_frames->gif.frames;
    if (index < 0 || index >= static_cast<int>(frames.size())) return {0, 0, 0, 0};
    const std::ptrdiff_t packed = static_cast<std::ptrdiff_t>(m_target.width) * 3;
    RECT changed{0, 0, 0, 0};
    if (index == 0 || m_last < 0 || index != m_last + 1) {
        RestoreBackground();
        changed = {0, 0, std::min(m_frames->gif.width, m_target.width), std::min(m_frames->gif.height, m_target.height)};
    } else {
        // Dispose of the frame before.
        const pict::GifFrame& prev = frames[m_last];
        const RECT prevRect = FrameRect(prev);
        if (prev.disposal == pict::GifDisposal::Background) {
            CopyArea(prevRect, m_background, packed);
            changed = prevRect;
        } else if (prev.disposal == pict::GifDisposal::Previous) {
            CopyArea(m_savedRect, m_saved, packed);
            changed = m_savedRect;
        }
    }
    const pict::GifFrame& f = frames[index];
    const RECT rc = FrameRect(f);
    if (f.disposal == pict::GifDisposal::Previous) SaveArea(rc);
    // The frame's colours as stored bytes for every index; an index beyond the palette shows black.
    std::uint8_t bgr[256][3] = {};
    const int colours = std::min(static_cast<int>(f.palette.size()), 256);
    for (int i = 0; i < colours; ++i) {
        bgr[i][0] = f.palette[i].b;
        bgr[i][1] = f.palette[i].g;
        bgr[i][2] = f.palette[i].r;
    }
    const int transparent = f.transparent;
    // Eight transparent indices in a row, as one word: such runs are passed over at once.
    const bool canSkip = transparent >= 0 && transparent < 256;
    const std::uint64_t clearRun = canSkip ? 0x0101010101010101ull * static_cast<std::uint64_t>(transparent) : 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        const std::uint8_t* src = f.indices.data() + static_cast<std::size_t>(y - f.top) * f.width + (rc.left - f.left);
        std::uint8_t* p = m_target.data + y * m_target.stride + rc.left * 3;
        for (int x = rc.left; x < rc.right; ++x, ++src, p += 3) {
            if (canSkip && rc.right - x >= 8) {
                std::uint64_t run;
                std::memcpy(&run, src, 8);
                if (run == clearRun) {
                    x += 7;
                    src += 7;
                    p += 21;
                    continue;
                }
            }
            // Without a branch: a transparent pixel writes back what it had.
            const int i = *src;
            const std::uint8_t* c = i == transparent ? p : bgr[i];
            const std::uint8_t b = c[0], g = c[1], r = c[2];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    m_last = index;
    return UnionRects(changed, rc);
}

}  // namespace zp::ik
