// The Video Mixing Renderer 9 in windowed mode: the windowed renderer plus the VMR-9's filter
// configuration (rendering mode, fixed once the input is connected) and mixer control (z order,
// output rectangle, background colour, alpha and ProcAmp colour controls that change the frames).
#pragma once

#include "renderers/ColourAdjust.h"
#include "renderers/VideoWindowRenderer.h"
#include "vmr9.h"

namespace zp::dshow {

// Presents a single video stream in a window and lets callers adjust each picture through the two
// VMR-9 interfaces. COM identity and reference counting come from the BaseFilter side, while the
// configuration and mixer setters sit beside the fields holding their values. The protected
// overrides are the hooks for the windowed renderer: whether a format is accepted, how a frame is
// changed, where the picture goes and what colour surrounds it. Stream ids are checked against the
// one stream, number 0.
class Vmr9Renderer final : public VideoWindowRenderer, public IVMRFilterConfig9, public IVMRMixerControl9 {
public:
    Vmr9Renderer();
    ~Vmr9Renderer() override;

    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // Several bases bring in their own IUnknown methods, so these three forward to BaseFilter. One
    // override serves every base, and the object has a single reference count whichever interface
    // pointer is used.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return BaseFilter::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return BaseFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return BaseFilter::Release(); }

    // IVMRFilterConfig9
    STDMETHODIMP SetImageCompositor(IVMRImageCompositor9* lpVMRImgCompositor) override;
    STDMETHODIMP SetNumberOfStreams(DWORD dwMaxStreams) override;
    STDMETHODIMP GetNumberOfStreams(DWORD* pdwMaxStreams) override;
    STDMETHODIMP SetRenderingPrefs(DWORD dwRenderFlags) override;
    STDMETHODIMP GetRenderingPrefs(DWORD* pdwRenderFlags) override;
    STDMETHODIMP SetRenderingMode(DWORD Mode) override;
    STDMETHODIMP GetRenderingMode(DWORD* pMode) override;

    // IVMRMixerControl9
    STDMETHODIMP SetAlpha(DWORD dwStreamID, float Alpha) override;
    STDMETHODIMP GetAlpha(DWORD dwStreamID, float* pAlpha) override;
    STDMETHODIMP SetZOrder(DWORD dwStreamID, DWORD dwZ) override;
    STDMETHODIMP GetZOrder(DWORD dwStreamID, DWORD* pZ) override;
    STDMETHODIMP SetOutputRect(DWORD dwStreamID, const VMR9NormalizedRect* pRect) override;
    STDMETHODIMP GetOutputRect(DWORD dwStreamID, VMR9NormalizedRect* pRect) override;
    STDMETHODIMP SetBackgroundClr(COLORREF ClrBkg) override;
    STDMETHODIMP GetBackgroundClr(COLORREF* lpClrBkg) override;
    STDMETHODIMP SetMixingPrefs(DWORD dwMixerPrefs) override;
    STDMETHODIMP GetMixingPrefs(DWORD* pdwMixerPrefs) override;
    STDMETHODIMP SetProcAmpControl(DWORD dwStreamID, VMR9ProcAmpControl* lpClrControl) override;
    STDMETHODIMP GetProcAmpControl(DWORD dwStreamID, VMR9ProcAmpControl* lpClrControl) override;
    STDMETHODIMP GetProcAmpControlRange(DWORD dwStreamID, VMR9ProcAmpControlRange* lpClrControl) override;

    // 8-bit luma levels per brightness unit (one IRE of the nominal 16..235 range).
    static constexpr double kLevelsPerUnit = 219.0 / 100.0;

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override;
    bool HasWindowInterface() override;
    // A format must report itself adjustable to be accepted, because AdjustFrame works on frames
    // of the accepted format.
    bool AcceptsFormat(const VideoFormat& f) override { return f.Adjustable(); }
    bool AdjustFrame(const uint8_t* frame, uint8_t* out, const VideoFormat& format) override;
    RECT PictureRect(const RECT& destination) override;
    COLORREF BackgroundColour() override;

private:
    // Id 0 gives S_OK; id 1 or above gives E_INVALIDARG.
    HRESULT CheckStream(DWORD id) const { return id == 0 ? S_OK : E_INVALIDARG; }

    std::mutex m_configLock;
    DWORD m_dwMode = VMR9Mode_Windowed;
    DWORD m_dwPrefs = 0;
    DWORD m_dwMixingPrefs = 0;
    DWORD m_dwZOrder = 0;
    float m_fAlpha = 1.0f;
    // Left, top, right and bottom as fractions, so 0, 0, 1, 1 covers the whole destination.
    VMR9NormalizedRect m_rcOutput{0, 0, 1, 1};
    COLORREF m_crBackground = 0;
    // Neutral start values: brightness 0, contrast 1, hue 0 and saturation 1 leave a picture as it
    // is. The structure size comes first, then the flags marking all four controls as valid.
    VMR9ProcAmpControl m_procAmp{sizeof(VMR9ProcAmpControl), ProcAmpControl9_Mask, 0.0f, 1.0f, 0.0f, 1.0f};
    ColourAdjust m_adjust;
};

}  // namespace zp::dshow
