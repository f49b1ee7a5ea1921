// Composes the frames of an animated WebP through libwebp's animation decoder, which disposes of
// and blends the frames on a canvas of its own; that canvas is put over the background.
#pragma once

#include "FrameComposer.h"

struct WebPAnimDecoder;

namespace zp::ik {

class WebPCanvas : public FrameComposer {
public:
    WebPCanvas(std::shared_ptr<const FrameList> frames, const pict::PixelBlock& target);
    ~WebPCanvas() override;

    RECT Compose(int index) override;

private:
    std::shared_ptr<const FrameList> m_frames;
    WebPAnimDecoder* m_decoder = nullptr;
    int m_last = -1;
};

}  // namespace zp::ik
