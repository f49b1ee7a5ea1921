// The classic Video Renderer: the windowed renderer under its own class id.
#pragma once

#include "renderers/VideoWindowRenderer.h"

namespace zp::dshow {

class VideoRenderer final : public VideoWindowRenderer {
public:
    VideoRenderer() : VideoWindowRenderer(CLSID_VideoRenderer, u"ActiveMovie Window") {}
    ~VideoRenderer() override { EndWindowThread(); }

    // Creates the renderer with its window.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);
};

}  // namespace zp::dshow
