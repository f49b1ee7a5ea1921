// Composes the frames of an animated PNG: each frame's zlib stream is handed to libpng as a PNG of
// its own (the file's header at the frame's size, its palette chunks, the frame's data), and the
// decoded region is disposed of and blended as the frame's control chunk says.
#pragma once

#include "FrameComposer.h"

namespace zp::ik {

class ApngCanvas : public FrameComposer {
public:
    ApngCanvas(std::shared_ptr<const FrameList> frames, const pict::PixelBlock& target);

    RECT Compose(int index) override;

private:
    RECT Step(int index);
    RECT FrameRect(const ApngFrame& f) const;

    std::shared_ptr<const FrameList> m_frames;
    std::vector<std::uint8_t> m_canvas;  // the animation's canvas, blue, green, red, alpha
    std::vector<std::uint8_t> m_saved;   // the region under a frame disposed to "previous"
    std::vector<std::uint8_t> m_frame;   // the frame being decoded
    RECT m_savedRect{};
    int m_last = -1;
};

// Decodes frame f of the list into out as blue, green, red, alpha rows of f.width pixels. False
// when the frame's data is damaged.
bool DecodeApngFrame(const FrameList& list, const ApngFrame& f, std::vector<std::uint8_t>& out);

}  // namespace zp::ik
