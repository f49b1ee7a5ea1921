/*
 * Plays GIF frames onto the target by drawing each over what the earlier ones left. Compose
 * decides between a single Step and a replay from the background; Step first disposes of the frame
 * drawn last, then draws the new one. m_last ties the calls together: it names the frame now on
 * the target, or is -1 when only the background is there.
 */
#include "GifCanvas.h"

#include <algorithm>
#include <cstring>

namespace zp::ik {

GifCanvas::GifCanvas(std::shared_ptr<const FrameList> frames, const pict::PixelBlock& target)
    : FrameComposer(target), m_frames(std::move(frames)) {}

// A frame at left 90 and 20 wide on a visible width of 100 covers 90 to 100. A frame wholly
// outside gives the zero rectangle, which the drawing, saving and union steps all treat as
// nothing.
RECT GifCanvas::FrameRect(const pict::GifFrame& f) const {
    const RECT screen = Visible(m_frames->width, m_frames->height);
    RECT rc{std::max(0, f.left), std::max(0, f.top), std::min<LONG>(screen.right, f.left + f.width),
            std::min<LONG>(screen.bottom, f.top + f.height)};
    if (rc.right <= rc.left || rc.bottom <= rc.top) return {0, 0, 0, 0};
    return rc;
}

// m_savedRect is set even for an empty area, so a later restore does nothing instead of using an
// older area.
void GifCanvas::SaveArea(const RECT& rc) {
    m_savedRect = rc;
    m_saved.clear();
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    const std::size_t bytes = static_cast<std::size_t>(rc.right - rc.left) * 3;
    m_saved.resize(bytes * (rc.bottom - rc.top));
    for (int y = rc.top; y < rc.bottom; ++y)
        std::memcpy(m_saved.data() + (y - rc.top) * bytes, m_target.data + y * m_target.stride + rc.left * 3, bytes);
}

void GifCanvas::RestoreSavedArea() {
    const RECT& rc = m_savedRect;
    if (rc.right <= rc.left || rc.bottom <= rc.top || m_saved.empty()) return;
    const std::size_t bytes = static_cast<std::size_t>(rc.right - rc.left) * 3;
    for (int y = rc.top; y < rc.bottom; ++y)
        std::memcpy(m_target.data + y * m_target.stride + rc.left * 3, m_saved.data() + (y - rc.top) * bytes, bytes);
}

RECT GifCanvas::Compose(int index) {
    if (index < 0 || index >= m_frames->Count()) return {0, 0, 0, 0};
    // After frame 3, frame 4 takes one step, while frame 2, or 3 again, replays from 0.
    if (index != 0 && m_last >= 0 && index == m_last + 1) return Step(index);
    // From the background: the frames before this one, then this one.
    RestoreBackground();
    // Makes the first Step skip disposal, which would otherwise act on a frame the restored
    // background has already wiped.
    m_last = -1;
    for (int i = 0; i < index; ++i) Step(i);
    Step(index);
    return Visible(m_frames->width, m_frames->height);
}

// Disposal waits until the next frame is drawn, so a frame stays visible for its whole delay.
RECT GifCanvas::Step(int index) {
    const auto& frames = m_frames->gif.frames;
    RECT changed{0, 0, 0, 0};
    if (m_last >= 0) {
        // Dispose of the frame before.
        const pict::GifFrame& prev = frames[m_last];
        if (prev.disposal == pict::GifDisposal::Background) {
            changed = FrameRect(prev);
            m_background.Restore(m_target, changed);
        } else if (prev.disposal == pict::GifDisposal::Previous) {
            RestoreSavedArea();
            changed = m_savedRect;
        }
    }
    const pict::GifFrame& f = frames[index];
    const RECT rc = FrameRect(f);
    // Saved after the previous frame's disposal and before this frame is drawn, so that the
    // restore brings back exactly what lay beneath it.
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
    // The multiplication repeats the index in each byte: 5 becomes 0x0505050505050505, the same in
    // either byte order.
    const std::uint64_t clearRun = canSkip ? 0x0101010101010101ull * static_cast<std::uint64_t>(transparent) : 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        // The indices start at the frame's own corner and have rows of f.width, so the part
        // clipped off at the top and left is stepped over.
        const std::uint8_t* src = f.indices.data() + static_cast<std::size_t>(y - f.top) * f.width + (rc.left - f.left);
        std::uint8_t* p = m_target.data + y * m_target.stride + rc.left * 3;
        for (int x = rc.left; x < rc.right; ++x, ++src, p += 3) {
            if (canSkip && rc.right - x >= 8) {
                std::uint64_t run;
                std::memcpy(&run, src, 8);
                if (run == clearRun) {
                    // The loop's own increments add the eighth pixel: p moves 21 + 3 = 24 bytes.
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
