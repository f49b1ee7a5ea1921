/*
 * Keeps the pixels an animation is drawn over and blends decoded frames onto them.
 * CanvasBackground takes a copy of the target, which FrameComposer then uses to wipe areas clean
 * and as the lower layer for partly transparent pixels, so Capture has to run before Restore or
 * PutOver gives meaningful pixels. MakeComposer picks the subclass that does the format's own
 * frame handling.
 */
#include "FrameComposer.h"

#include <algorithm>
#include <cstring>

#include "ApngCanvas.h"
#include "GifCanvas.h"
#include "WebPCanvas.h"

namespace zp::ik {

// Empty inputs are dropped first, since their corners would stretch the result: {0,0,0,0} with
// {50,40,60,70} gives {50,40,60,70}, not {0,0,60,70}.
RECT UnionRects(const RECT& a, const RECT& b) {
    const bool aEmpty = a.right <= a.left || a.bottom <= a.top;
    const bool bEmpty = b.right <= b.left || b.bottom <= b.top;
    if (aEmpty) return bEmpty ? RECT{0, 0, 0, 0} : b;
    if (bEmpty) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

void CanvasBackground::Capture(const pict::PixelBlock& target) {
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_width = target.width;
    if (!target.data || target.width <= 0 || target.height <= 0) return;
    // The first pixel is the candidate colour; one differing pixel ends both loops and forces the
    // full copy.
    std::memcpy(m_colour, target.data, 3);
    const std::size_t row = static_cast<std::size_t>(target.width) * 3;
    bool uniform = true;
    for (int y = 0; y < target.height && uniform; ++y) {
        const std::uint8_t* p = target.data + y * target.stride;
        for (int x = 0; x < target.width; ++x, p += 3)
            if (p[0] != m_colour[0] || p[1] != m_colour[1] || p[2] != m_colour[2]) {
                uniform = false;
                break;
            }
    }
    if (uniform) return;
    m_pixels.resize(row * target.height);
    for (int y = 0; y < target.height; ++y) std::memcpy(m_pixels.data() + row * y, target.data + y * target.stride, row);
}

// The target must have the size it had at Capture: rc is clipped to the target, while At does no
// range check of its own.
void CanvasBackground::Restore(const pict::PixelBlock& target, const RECT& rc) const {
    const int left = std::max<int>(0, rc.left), top = std::max<int>(0, rc.top);
    const int right = std::min<int>(target.width, rc.right), bottom = std::min<int>(target.height, rc.bottom);
    if (right <= left || bottom <= top || !target.data) return;
    const std::size_t bytes = static_cast<std::size_t>(right - left) * 3;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* p = target.data + y * target.stride + left * 3;
        if (!m_pixels.empty()) {
            std::memcpy(p, At(left, y), bytes);
            continue;
        }
        for (int x = left; x < right; ++x, p += 3) std::memcpy(p, m_colour, 3);
    }
}

RECT FrameComposer::Visible(int width, int height) const {
    return {0, 0, std::min(width, m_target.width), std::min(height, m_target.height)};
}

// Blends with the captured background, not with the target's present pixels, so writing the same
// area twice does not build up.
void FrameComposer::PutOver(const std::uint8_t* bgra, std::size_t stride, const RECT& rc) {
    const int left = std::max<int>(0, rc.left), top = std::max<int>(0, rc.top);
    const int right = std::min<int>(m_target.width, rc.right), bottom = std::min<int>(m_target.height, rc.bottom);
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* s = bgra + y * stride + left * 4;
        std::uint8_t* p = m_target.data + y * m_target.stride + left * 3;
        for (int x = left; x < right; ++x, s += 4, p += 3) {
            const unsigned a = s[3];
            if (a == 255) {
                p[0] = s[0];
                p[1] = s[1];
                p[2] = s[2];
                continue;
            }
            const std::uint8_t* b = m_background.At(x, y);
            // Adding 127 rounds to nearest: 200 over 100 at alpha 128 is (25600 + 12700 + 127) /
            // 255 = 150. Alpha 0 gives exactly the background.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((s[c] * a + b[c] * (255 - a) + 127) / 255);
        }
    }
}

std::unique_ptr<FrameComposer> MakeComposer(std::shared_ptr<const FrameList> frames, const pict::PixelBlock& target) {
    switch (frames->format) {
    case FrameFormat::Gif: return std::make_unique<GifCanvas>(std::move(frames), target);
    case FrameFormat::Png: return std::make_unique<ApngCanvas>(std::move(frames), target);
    case FrameFormat::WebP: return std::make_unique<WebPCanvas>(std::move(frames), target);
    }
    // Callers use the result unchecked, so a new FrameFormat needs its own case above.
    return nullptr;
}

}  // namespace zp::ik
