// The Overlay Mixer: one video input, one output that feeds the Video Renderer. Frames pass
// through with the input pin's colour controls (brightness, contrast, hue, saturation, gamma,
// colour) applied; with neutral controls the upstream's sample itself goes on, uncopied. The input
// pin also keeps the overlay's colour key and placement settings.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "ddraw.h"
#include "mpconfig.h"
#include "renderers/ColourAdjust.h"
#include "zp/dshow/BaseFilter.h"
#include "zp/dshow/InputPin.h"
#include "zp/dshow/OutputPin.h"
#include "zp/dshow/SeekingPassThru.h"

namespace zp::dshow {

class OverlayMixer final : public BaseFilter {
public:
    OverlayMixer();
    ~OverlayMixer() override;

    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    int GetPinCount() override { return 2; }
    BasePin* GetPin(int index) override;

    // Maps the DirectDraw colour control values onto the frame adjustment.
    static ColourSettings SettingsFrom(const DDCOLORCONTROL& c);
    // The neutral controls: the source picture unchanged.
    static DDCOLORCONTROL DefaultColourControls();

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override;

private:
    class InPin;
    class OutPin;
    friend class InPin;
    friend class OutPin;

    HRESULT Receive(IMediaSample* in);
    // Whether a sample goes downstream as it is, rather than copied into an output buffer and adjusted.
    bool PassesThrough(IMediaSample* in);

    std::unique_ptr<InPin> m_pInput;
    std::unique_ptr<OutPin> m_pOutput;
    std::unique_ptr<SeekingPassThru> m_pSeeking;
    std::mutex m_adjustLock;
    ColourAdjust m_adjust;
    VideoFormat m_format;
    std::atomic<LONG> m_inputBuffers{0};  // buffers of the allocator the upstream delivers in
};

}  // namespace zp::dshow
