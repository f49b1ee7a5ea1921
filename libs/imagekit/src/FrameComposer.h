// Composes the frames of a list one after another on a 24-bit pixel block (the working bitmap),
// over what the block held when the composer took it as the background.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FrameList.h"
#include "windef.h"
#include "zp/PixelScaler.h"

namespace zp::ik {

// What transparent areas show: the target's pixels when the background was captured, kept as
// one colour when they are all the same (the usual case, a filled working bitmap), else whole.
class CanvasBackground {
public:
    void Capture(const pict::PixelBlock& target);
    // Writes the background over rc of the target.
    void Restore(const pict::PixelBlock& target, const RECT& rc) const;
    // The background pixel at (x, y), as stored bytes (blue, green, red).
    const std::uint8_t* At(int x, int y) const {
        return m_pixels.empty() ? m_colour : m_pixels.data() + (static_cast<std::size_t>(y) * m_width + x) * 3;
    }

private:
    std::uint8_t m_colour[3] = {};
    std::vector<std::uint8_t> m_pixels;  // rows packed; empty when the background is one colour
    int m_width = 0;
};

class FrameComposer {
public:
    virtual ~FrameComposer() = default;
    // Takes the target's present pixels as the background.
    void CaptureBackground() { m_background.Capture(m_target); }
    // Puts the captured background back over the whole target.
    void RestoreBackground() { m_background.Restore(m_target, {0, 0, m_target.width, m_target.height}); }
    // Composes frame index (0 = first, which starts from the background; any other index shows
    // that frame as the animation shows it then). Returns the changed area of the target.
    virtual RECT Compose(int index) = 0;

protected:
    explicit FrameComposer(const pict::PixelBlock& target) : m_target(target) {}
    // The part of the canvas that lies on the target.
    RECT Visible(int width, int height) const;
    // Writes rc of a blue, green, red, alpha canvas (not premultiplied) over the background into
    // the target; rc is clipped to the target.
    void PutOver(const std::uint8_t* bgra, std::size_t stride, const RECT& rc);

    pict::PixelBlock m_target;
    CanvasBackground m_background;
};

// A composer for the list's format, on the target block.
std::unique_ptr<FrameComposer> MakeComposer(std::shared_ptr<const FrameList> frames, const pict::PixelBlock& target);

// Unions two rectangles, an empty one counting as nothing.
RECT UnionRects(const RECT& a, const RECT& b);

}  // namespace zp::ik
