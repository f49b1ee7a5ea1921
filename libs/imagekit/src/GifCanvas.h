// Composes the frames of a GIF one after another, with their positions, transparency and
// disposal methods, as a browser shows them.
#pragma once

#include "FrameComposer.h"

namespace zp::ik {

class GifCanvas : public FrameComposer {
public:
    GifCanvas(std::shared_ptr<const FrameList> frames, const pict::PixelBlock& target);

    // Any index that does not follow the frame composed before starts again from the first.
    RECT Compose(int index) override;

private:
    RECT Step(int index);
    RECT FrameRect(const pict::GifFrame& frame) const;  // clipped to the screen and the target
    void SaveArea(const RECT& rc);
    void RestoreSavedArea();

    std::shared_ptr<const FrameList> m_frames;
    std::vector<std::uint8_t> m_saved;  // the area under a frame disposed to "previous", rows packed
    RECT m_savedRect{};
    int m_last = -1;
};

}  // namespace zp::ik
