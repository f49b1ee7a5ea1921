// Composes the frames of a list one after another on a 24-bit pixel block, with their positions,
// transparency and disposal methods, as a browser shows them.
#pragma once

#include <memory>
#include <vector>

#include "FrameList.h"
#include "windef.h"
#include "zp/PixelScaler.h"

namespace zp::ik {

class GifCanvas {
public:
    GifCanvas(std::shared_ptr<const FrameList> frames, const pict::PixelBlock& target);

    // Takes the target's present pixels as the background: what transparent areas of the first
    // frame and areas disposed to the background show.
    void CaptureBackground();
    // Puts the captured background back over the whole target.
    void RestoreBackground();
    // Composes frame index (0 = first, which starts from the background; any other must follow
    // the frame composed before it). Returns the changed area.
    RECT Compose(int index);
    int Count() const { return static_cast<int>(m_frames->gif.frames.size()); }
    const FrameList& Frames() const { return *m_frames; }

private:
    RECT FrameRect(const pict::GifFrame& frame) const;  // clipped to the screen and the target
    void CopyArea(const RECT& rc, const std::vector<std::uint8_t>& from, std::ptrdiff_t fromStride);
    void SaveArea(const RECT& rc);

    std::shared_ptr<const FrameList> m_frames;
    pict::PixelBlock m_target;
    std::vector<std::uint8_t> m_background;  // the whole target, rows packed
    std::vector<std::uint8_t> m_saved;       // the area under a frame disposed to "previous"
    RECT m_savedRect{};
    int m_last = -1;
};

// Unions two rectangles, an empty one counting as nothing.
RECT UnionRects(const RECT& a, const RECT& b);

}  // namespace zp::ik
