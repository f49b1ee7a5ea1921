// VMR-9 configuration, mixing and ProcAmp.
#include "renderers/Vmr9Renderer.h"

#include <cmath>
#include <cstring>

#include "zp/com/ClassRegistry.h"

namespace zp::dshow {
namespace {

// Keeps one video stream's mixer settings (opacity, output rectangle, background colour, picture
// controls) and applies them when the base class draws. Setters check their arguments, store the
// values under m_configLock and call Repaint; drawing then comes back through AdjustFrame,
// PictureRect and BackgroundColour, which read the same values under the same lock. That mutex is
// not recursive, so a setter must leave its locked scope before it calls Repaint. AdjustFrame is
// entered with the frame lock held, so the order is frame lock first, then m_configLock. The
// number of streams and the rendering mode can be set only while the input is unconnected.
struct ProcAmpRange {
    DWORD property;
    float min, max, def, step;
};

// One table serves both the check in SetProcAmpControl and the answer of GetProcAmpControlRange,
// so the limits reported are the limits enforced. The columns are minimum, maximum, default and
// step.
constexpr ProcAmpRange kRanges[] = {
    {ProcAmpControl9_Brightness, -100.0f, 100.0f, 0.0f, 1.0f},
    {ProcAmpControl9_Contrast, 0.0f, 10.0f, 1.0f, 0.01f},
    {ProcAmpControl9_Hue, -180.0f, 180.0f, 0.0f, 1.0f},
    {ProcAmpControl9_Saturation, 0.0f, 10.0f, 1.0f, 0.01f},
};

// `property` must be exactly one control flag: a combination of flags matches no row and counts as
// out of range. Both limits are themselves allowed, so a contrast of 10.0 passes.
bool InRange(float v, DWORD property) {
    for (const ProcAmpRange& r : kRanges)
        if (r.property == property) return v >= r.min && v <= r.max;  // NaN fails both
    return false;
}

}  // namespace

Vmr9Renderer::Vmr9Renderer() : VideoWindowRenderer(CLSID_VideoMixingRenderer9, u"VMR9 Window") {}

// The hooks lock m_configLock and read m_adjust, and these members are gone before the base
// destructor runs, so the window thread has to be joined here.
Vmr9Renderer::~Vmr9Renderer() { EndWindowThread(); }

HRESULT Vmr9Renderer::Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    CComPtr<IBaseFilter> filter;
    auto* vmr = new (std::nothrow) Vmr9Renderer();
    if (!vmr) return E_OUTOFMEMORY;
    // The smart pointer takes its reference before the window is created: if CreateVideoWindow or
    // the final QueryInterface fails, leaving the function drops that reference. On success the
    // caller's own reference keeps the renderer alive.
    filter = static_cast<IBaseFilter*>(static_cast<BaseFilter*>(vmr));
    HRESULT hr = vmr->CreateVideoWindow();
    if (FAILED(hr)) return hr;
    return filter->QueryInterface(riid, ppv);
}

// The two mixer interfaces are answered here and the rest goes to the base, whose offer of the
// window interface depends on HasWindowInterface.
HRESULT Vmr9Renderer::QueryFilterInterface(REFIID riid, void** ppv) {
    if (riid == IID_IVMRFilterConfig9) return com::GetInterface(static_cast<IVMRFilterConfig9*>(this), ppv);
    if (riid == IID_IVMRMixerControl9) return com::GetInterface(static_cast<IVMRMixerControl9*>(this), ppv);
    return VideoWindowRenderer::QueryFilterInterface(riid, ppv);
}

bool Vmr9Renderer::HasWindowInterface() {
    std::lock_guard<std::mutex> guard(m_configLock);
    // Renderless mode counts the same as windowless here: neither offers the window interface.
    return m_dwMode == VMR9Mode_Windowed;
}

// --- IVMRFilterConfig9 ---------------------------------------------------------------------------

STDMETHODIMP Vmr9Renderer::SetImageCompositor(IVMRImageCompositor9*) { return E_NOTIMPL; }

STDMETHODIMP Vmr9Renderer::SetNumberOfStreams(DWORD dwMaxStreams) {
    if (Input().IsConnected()) return VFW_E_WRONG_STATE;
    // One stream is mixed; more inputs are not offered.
    return dwMaxStreams == 1 ? S_OK : E_INVALIDARG;
}

STDMETHODIMP Vmr9Renderer::GetNumberOfStreams(DWORD* pdwMaxStreams) {
    if (!pdwMaxStreams) return E_POINTER;
    *pdwMaxStreams = 1;
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::SetRenderingPrefs(DWORD dwRenderFlags) {
    // One bit outside the mask refuses the whole call, and the earlier preferences stay as they
    // were.
    if (dwRenderFlags & ~DWORD(RenderPrefs9_Mask)) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_configLock);
    m_dwPrefs = dwRenderFlags;
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::GetRenderingPrefs(DWORD* pdwRenderFlags) {
    if (!pdwRenderFlags) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_configLock);
    *pdwRenderFlags = m_dwPrefs;
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::SetRenderingMode(DWORD Mode) {
    if (Mode != VMR9Mode_Windowed && Mode != VMR9Mode_Windowless && Mode != VMR9Mode_Renderless) return E_INVALIDARG;
    // The mode is fixed once the input is connected: the renderer keeps showing in its window.
    if (Input().IsConnected()) return VFW_E_WRONG_STATE;
    {
        // The lock covers the assignment alone. ShowWindow below can send messages to the window's
        // own thread and wait for them; if that thread were painting and needed m_configLock for a
        // hook, holding it here would block both.
        std::lock_guard<std::mutex> guard(m_configLock);
        m_dwMode = Mode;
    }
    // Without the windowed mode there is no window of the renderer's to show.
    if (Mode != VMR9Mode_Windowed)
        if (HWND hwnd = Window()) ShowWindow(hwnd, SW_HIDE);
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::GetRenderingMode(DWORD* pMode) {
    if (!pMode) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_configLock);
    *pMode = m_dwMode;
    return S_OK;
}

// --- IVMRMixerControl9 ---------------------------------------------------------------------------

STDMETHODIMP Vmr9Renderer::SetAlpha(DWORD id, float Alpha) {
    // The range test is written as a negated "inside" check so that NaN, which fails each
    // comparison, is refused too. A failure of CheckStream is reported as E_INVALIDARG whatever
    // its own code was.
    if (FAILED(CheckStream(id)) || !(Alpha >= 0.0f && Alpha <= 1.0f)) return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> guard(m_configLock);
        m_fAlpha = Alpha;
    }
    Repaint();
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::GetAlpha(DWORD id, float* pAlpha) {
    if (!pAlpha) return E_POINTER;
    if (FAILED(CheckStream(id))) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_configLock);
    *pAlpha = m_fAlpha;
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::SetZOrder(DWORD id, DWORD dwZ) {
    if (FAILED(CheckStream(id))) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_configLock);
    m_dwZOrder = dwZ;  // with one stream the order changes nothing on screen
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::GetZOrder(DWORD id, DWORD* pZ) {
    if (!pZ) return E_POINTER;
    if (FAILED(CheckStream(id))) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_configLock);
    *pZ = m_dwZOrder;
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::SetOutputRect(DWORD id, const VMR9NormalizedRect* pRect) {
    if (!pRect) return E_POINTER;
    if (FAILED(CheckStream(id))) return E_INVALIDARG;
    // The negated comparison refuses empty, reversed and NaN rectangles; isfinite is still needed
    // for infinities, since a left of minus infinity is less than any finite right. Coordinates
    // outside 0 to 1 are accepted, so the picture may reach beyond the destination rectangle: -0.5
    // to 1.5 makes it twice as wide, centred on it.
    if (!(pRect->left < pRect->right && pRect->top < pRect->bottom) || !std::isfinite(pRect->left) ||
        !std::isfinite(pRect->right) || !std::isfinite(pRect->top) || !std::isfinite(pRect->bottom))
        return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> guard(m_configLock);
        m_rcOutput = *pRect;
    }
    Repaint();
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::GetOutputRect(DWORD id, VMR9NormalizedRect* pRect) {
    if (!pRect) return E_POINTER;
    if (FAILED(CheckStream(id))) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_configLock);
    *pRect = m_rcOutput;
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::SetBackgroundClr(COLORREF ClrBkg) {
    {
        std::lock_guard<std::mutex> guard(m_configLock);
        // The top byte of a COLORREF holds no colour, so it is cleared: 0x02102030 is kept, and
        // later returned, as 0x00102030.
        m_crBackground = ClrBkg & 0x00FFFFFF;
    }
    Repaint();
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::GetBackgroundClr(COLORREF* lpClrBkg) {
    if (!lpClrBkg) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_configLock);
    *lpClrBkg = m_crBackground;
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::SetMixingPrefs(DWORD dwMixerPrefs) {
    std::lock_guard<std::mutex> guard(m_configLock);
    m_dwMixingPrefs = dwMixerPrefs;
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::GetMixingPrefs(DWORD* pdwMixerPrefs) {
    if (!pdwMixerPrefs) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_configLock);
    *pdwMixerPrefs = m_dwMixingPrefs;
    return S_OK;
}

// Changes only the controls whose flags are set in dwFlags; the other value fields of the
// structure are neither checked nor read.
STDMETHODIMP Vmr9Renderer::SetProcAmpControl(DWORD id, VMR9ProcAmpControl* c) {
    if (!c) return E_POINTER;
    if (FAILED(CheckStream(id)) || c->dwSize != sizeof(VMR9ProcAmpControl)) return E_INVALIDARG;
    if (c->dwFlags & ~DWORD(ProcAmpControl9_Mask)) return E_INVALIDARG;
    // Every value asked for must be in range before any of them changes.
    if ((c->dwFlags & ProcAmpControl9_Brightness) && !InRange(c->Brightness, ProcAmpControl9_Brightness)) return E_INVALIDARG;
    if ((c->dwFlags & ProcAmpControl9_Contrast) && !InRange(c->Contrast, ProcAmpControl9_Contrast)) return E_INVALIDARG;
    if ((c->dwFlags & ProcAmpControl9_Hue) && !InRange(c->Hue, ProcAmpControl9_Hue)) return E_INVALIDARG;
    if ((c->dwFlags & ProcAmpControl9_Saturation) && !InRange(c->Saturation, ProcAmpControl9_Saturation)) return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> guard(m_configLock);
        if (c->dwFlags & ProcAmpControl9_Brightness) m_procAmp.Brightness = c->Brightness;
        if (c->dwFlags & ProcAmpControl9_Contrast) m_procAmp.Contrast = c->Contrast;
        if (c->dwFlags & ProcAmpControl9_Hue) m_procAmp.Hue = c->Hue;
        if (c->dwFlags & ProcAmpControl9_Saturation) m_procAmp.Saturation = c->Saturation;
        // The settings are built from the merged m_procAmp, not from the caller's structure, so a
        // call that changes only the hue keeps the contrast set by an earlier one. m_adjust is
        // updated under the lock because AdjustFrame uses it on other threads.
        ColourSettings s;
        s.brightness = m_procAmp.Brightness * kLevelsPerUnit;
        s.contrast = m_procAmp.Contrast;
        s.hue = m_procAmp.Hue;
        s.saturation = m_procAmp.Saturation;
        m_adjust.Set(s);
    }
    Repaint();
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::GetProcAmpControl(DWORD id, VMR9ProcAmpControl* c) {
    if (!c) return E_POINTER;
    if (FAILED(CheckStream(id)) || c->dwSize != sizeof(VMR9ProcAmpControl)) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_configLock);
    *c = m_procAmp;
    // All four values are filled in whatever flags the caller passed, and the full mask says so.
    c->dwFlags = ProcAmpControl9_Mask;
    return S_OK;
}

STDMETHODIMP Vmr9Renderer::GetProcAmpControlRange(DWORD id, VMR9ProcAmpControlRange* r) {
    if (!r) return E_POINTER;
    if (FAILED(CheckStream(id)) || r->dwSize != sizeof(VMR9ProcAmpControlRange)) return E_INVALIDARG;
    for (const ProcAmpRange& range : kRanges) {
        // The caller asks for one property at a time; an unknown value or several flags together
        // match no row and end in E_INVALIDARG with the structure unchanged.
        if (DWORD(r->dwProperty) == range.property) {
            r->MinValue = range.min;
            r->MaxValue = range.max;
            r->DefaultValue = range.def;
            r->StepSize = range.step;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// --- Presentation --------------------------------------------------------------------------------

bool Vmr9Renderer::AdjustFrame(const uint8_t* frame, uint8_t* out, const VideoFormat& format) {
    // Held for the whole frame, so a setter on another thread waits and one picture never mixes
    // old and new settings.
    std::lock_guard<std::mutex> guard(m_configLock);
    const bool blend = m_fAlpha < 1.0f;
    // With nothing to change, the copy is skipped and `out` is left unwritten; the false result
    // makes the base present the kept frame.
    if (m_adjust.IsNeutral() && !blend) return false;
    std::memcpy(out, frame, format.imageSize);
    // The picture controls are applied before the blend, so they alter the video but not the
    // background colour showing through it.
    m_adjust.Apply(out, format);
    if (!blend) return true;
    // A partly transparent stream shows the background colour through it.
    const int a = int(m_fAlpha * 256.0f);
    // The weights add up to 256, so the result stays within a byte. At an alpha of 0.5, a is 128,
    // and a value of 200 over a background of 0 gives 200 * 128 >> 8 = 100; at alpha 0 the
    // background comes out exactly.
    auto mix = [a](uint8_t v, int bg) { return uint8_t((v * a + bg * (256 - a)) >> 8); };
    const int r = GetRValue(m_crBackground), g = GetGValue(m_crBackground), b = GetBValue(m_crBackground);
    if (format.rgb && format.pixelBytes >= 3) {
        // The bytes of a pixel lie in the order blue, green, red; a fourth byte, if there is one,
        // is left as it was.
        const int bg[3] = {b, g, r};
        for (int y = 0; y < format.height; ++y) {  // rows may be padded
            uint8_t* row = out + size_t(y) * size_t(format.stride[0]);
            for (int x = 0; x < format.width; ++x, row += format.pixelBytes)
                for (int c = 0; c < 3; ++c) row[c] = mix(row[c], bg[c]);
        }
    } else if (format.planarYuv) {
        // The background is converted to limited-range BT.601 so it can be mixed with the samples
        // directly. Black gives 16, 128, 128, white 235, 128, 128, and pure red 82, 90, 240.
        const int by = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
        const int bu = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
        const int bv = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
        // The planes are walked as one run of bytes: width * height luma samples, then chroma up
        // to imageSize. At 640x480 that is 307200 luma bytes and, in a three-plane layout, 76800
        // for each chroma plane. U is found by offset[1], so it does not matter which chroma plane
        // is stored first.
        const size_t luma = size_t(format.width) * size_t(format.height);
        for (size_t i = 0; i < luma; ++i) out[i] = mix(out[i], by);
        const size_t chroma = luma / 4;
        for (size_t i = luma; i < format.imageSize; ++i) {
            // NV12 interleaves U and V; the three-plane layouts keep them apart.
            const bool isU = format.planes == 2 ? (i - luma) % 2 == 0
                                                : i >= format.offset[1] && i < format.offset[1] + chroma;
            out[i] = mix(out[i], isU ? bu : bv);
        }
    }
    return true;
}

// Scales the normalized output rectangle to the destination. Each edge is rounded by itself, so
// rectangles sharing a normalized edge also share a pixel edge. For a destination of (10, 20, 330,
// 260) and an output of 0.25, 0, 0.75, 0.5, the result is (90, 20, 250, 140).
RECT Vmr9Renderer::PictureRect(const RECT& d) {
    std::lock_guard<std::mutex> guard(m_configLock);
    const double w = d.right - d.left, h = d.bottom - d.top;
    return RECT{LONG(d.left + std::lround(m_rcOutput.left * w)), LONG(d.top + std::lround(m_rcOutput.top * h)),
                LONG(d.left + std::lround(m_rcOutput.right * w)), LONG(d.top + std::lround(m_rcOutput.bottom * h))};
}

// Takes the place of the base's border colour, so the area around the picture has the same colour
// that AdjustFrame blends into it.
COLORREF Vmr9Renderer::BackgroundColour() {
    std::lock_guard<std::mutex> guard(m_configLock);
    return m_crBackground;
}

}  // namespace zp::dshow
