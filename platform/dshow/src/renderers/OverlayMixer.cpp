// Overlay Mixer pins, colour controls and the pass-through of frames.
#include "renderers/OverlayMixer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "zp/com/ClassRegistry.h"

namespace zp::dshow {
namespace {

// Passes video frames from an input pin to an output pin and applies colour controls on the way.
// The input pin hands samples to Receive, which forwards the sample itself when PassesThrough
// allows it; otherwise it copies the picture into an output buffer, adjusts it and carries over
// times and flags. Flush, segment and end-of-stream calls go straight from the input pin to the
// output pin. The pin's settings are under m_settingsLock, and the mixer's m_adjustLock keeps
// colour changes away from a frame in progress; the two locks are taken one after the other, not
// nested.
constexpr DWORD kSupportedColourFlags = DDCOLOR_BRIGHTNESS | DDCOLOR_CONTRAST | DDCOLOR_HUE | DDCOLOR_SATURATION |
                                        DDCOLOR_SHARPNESS | DDCOLOR_GAMMA | DDCOLOR_COLORENABLE;
constexpr COLORREF kDefaultKey = RGB(255, 0, 255);
// Serves both as the least number of output buffers to request and as the number the upstream must
// have before its samples are passed on uncopied.
constexpr LONG kOutputBuffers = 3;
// 8-bit luma levels per brightness unit (a hundredth of an IRE of the nominal 16..235 range).
constexpr double kLevelsPerBrightnessUnit = 219.0 / 10000.0;

// Checks only the fields whose flag is set; the others may hold anything, because the setter
// ignores them.
bool ColourControlsValid(const DDCOLORCONTROL& c) {
    auto in = [](LONG v, LONG lo, LONG hi) { return v >= lo && v <= hi; };
    if ((c.dwFlags & DDCOLOR_BRIGHTNESS) && !in(c.lBrightness, 0, 10000)) return false;
    if ((c.dwFlags & DDCOLOR_CONTRAST) && !in(c.lContrast, 0, 20000)) return false;
    if ((c.dwFlags & DDCOLOR_HUE) && !in(c.lHue, -180, 180)) return false;
    if ((c.dwFlags & DDCOLOR_SATURATION) && !in(c.lSaturation, 0, 20000)) return false;
    if ((c.dwFlags & DDCOLOR_SHARPNESS) && !in(c.lSharpness, 0, 10)) return false;
    if ((c.dwFlags & DDCOLOR_GAMMA) && !in(c.lGamma, 1, 500)) return false;
    if ((c.dwFlags & DDCOLOR_COLORENABLE) && !in(c.lColorEnable, 0, 1)) return false;
    return true;
}

}  // namespace

// These values must map to neutral settings in SettingsFrom: 750 becomes offset 0, 10000 becomes
// gain 1 and gamma 1 stays 1. Otherwise a mixer with untouched controls would copy each frame
// instead of passing it through.
DDCOLORCONTROL OverlayMixer::DefaultColourControls() {
    DDCOLORCONTROL c{};
    c.dwSize = sizeof(c);
    c.dwFlags = kSupportedColourFlags;
    c.lBrightness = 750;
    c.lContrast = 10000;
    c.lHue = 0;
    c.lSaturation = 10000;
    c.lSharpness = 5;
    c.lGamma = 1;
    c.lColorEnable = 1;
    return c;
}

ColourSettings OverlayMixer::SettingsFrom(const DDCOLORCONTROL& c) {
    ColourSettings s;
    // 750 is the zero point: 1750 gives 1000 * 0.0219 = 21.9 luma levels.
    s.brightness = (c.lBrightness - 750) * kLevelsPerBrightnessUnit;
    s.contrast = c.lContrast / 10000.0;
    s.hue = c.lHue;
    s.saturation = c.lSaturation / 10000.0;
    // Gamma units: 1 is linear, every 100 more adds one to the exponent.
    s.gamma = 1.0 + (c.lGamma - 1) / 100.0;
    s.colour = c.lColorEnable != 0;
    return s;
}

// The output pin depends on the input pin: it has no type to offer or accept until the input is
// connected.
class OverlayMixer::OutPin final : public OutputPin {
public:
    explicit OutPin(OverlayMixer* owner) : OutputPin(owner, u"Output"), m_owner(owner) {}

    // The output carries the input's format: the mixer changes pixels, not the layout.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT GetMediaType(int index, MediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // Starts from the request passed in and only raises it, so larger wishes survive.
        ALLOCATOR_PROPERTIES want = *request;
        want.cBuffers = std::max<LONG>(want.cBuffers, kOutputBuffers);
        want.cbBuffer = std::max<LONG>(want.cbBuffer, LONG(m_owner->m_format.imageSize));
        want.cbAlign = std::max<LONG>(want.cbAlign, 1);
        ALLOCATOR_PROPERTIES actual{};
        HRESULT hr = allocator->SetProperties(&want, &actual);
        if (FAILED(hr)) return hr;
        // An allocator may grant something other than what was asked, so the size is checked again
        // against a full picture.
        return actual.cbBuffer >= LONG(m_owner->m_format.imageSize) ? S_OK : E_FAIL;
    }
    HRESULT DeliverSample(IMediaSample* s) { return Deliver(s); }

private:
    // A plain back pointer is enough, since the mixer owns the pin and outlives it.
    OverlayMixer* m_owner;
};

// Receives the frames and holds the per-stream settings. The settings are stored and given back by
// their getters; the colour controls are also converted and handed to the mixer's ColourAdjust.
class OverlayMixer::InPin final : public InputPin, public IMixerPinConfig2, public IOverlay {
public:
    explicit InPin(OverlayMixer* owner) : InputPin(owner, u"Input0"), m_owner(owner) {
        m_key.KeyType = CK_INDEX | CK_RGB;
        m_key.PaletteIndex = 253;
        m_key.LowColorValue = m_key.HighColorValue = kDefaultKey;
        m_colour = DefaultColourControls();
    }

    // Several bases declare the IUnknown methods; these overrides send them all to InputPin, so
    // the pin has one reference count.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return InputPin::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return InputPin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return InputPin::Release(); }

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
        // Parsed into a local, so that testing a type leaves the format of the current connection
        // alone.
        VideoFormat f;
        return pmt && f.Parse(*pmt) && f.Adjustable() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CompleteConnect(IPin*) override {
        // The lock keeps Receive and GetVideoPosition from reading a half-written format.
        std::lock_guard<std::mutex> guard(m_owner->m_adjustLock);
        return m_owner->m_format.Parse(m_mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT OnReceive(IMediaSample* sample) override { return m_owner->Receive(sample); }
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override {
        HRESULT hr = InputPin::NotifyAllocator(allocator, readOnly);
        if (FAILED(hr)) return hr;
        // The upstream sized its allocator before handing it over.
        ALLOCATOR_PROPERTIES props{};
        // If the properties cannot be read the count becomes 0, which makes PassesThrough choose
        // copying.
        m_owner->m_inputBuffers = SUCCEEDED(allocator->GetProperties(&props)) ? props.cBuffers : 0;
        return S_OK;
    }
    STDMETHODIMP EndOfStream() override {
        if (!IsConnected()) return VFW_E_NOT_CONNECTED;
        // Nothing is queued in the mixer, so the end of stream can go on at once.
        return m_owner->m_pOutput->DeliverEndOfStream();
    }
    STDMETHODIMP BeginFlush() override {
        // The input pin enters the flush before downstream does, and EndFlush goes the opposite
        // way: downstream leaves the flush first, so no new sample is let in while it is still
        // flushing.
        InputPin::BeginFlush();
        return m_owner->m_pOutput->DeliverBeginFlush();
    }
    STDMETHODIMP EndFlush() override {
        HRESULT hr = m_owner->m_pOutput->DeliverEndFlush();
        InputPin::EndFlush();
        return hr;
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        HRESULT hr = InputPin::NewSegment(start, stop, rate);
        // Forwarded only if the input pin accepted the segment, so both sides keep the same one.
        return SUCCEEDED(hr) ? m_owner->m_pOutput->DeliverNewSegment(start, stop, rate) : hr;
    }

    // IMixerPinConfig
    STDMETHODIMP SetRelativePosition(DWORD l, DWORD t, DWORD r, DWORD b) override {
        // Edges are in ten-thousandths, with 0, 0, 10000, 10000 as the whole area. Empty and
        // reversed rectangles are refused.
        if (l >= r || t >= b || r > 10000 || b > 10000) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_settingsLock);
        m_pos[0] = l, m_pos[1] = t, m_pos[2] = r, m_pos[3] = b;
        return S_OK;
    }
    STDMETHODIMP GetRelativePosition(DWORD* l, DWORD* t, DWORD* r, DWORD* b) override {
        if (!l || !t || !r || !b) return E_POINTER;
        std::lock_guard<std::mutex> guard(m_settingsLock);
        *l = m_pos[0], *t = m_pos[1], *r = m_pos[2], *b = m_pos[3];
        return S_OK;
    }
    STDMETHODIMP SetZOrder(DWORD z) override { return WriteSetting(m_zOrder, z); }
    STDMETHODIMP GetZOrder(DWORD* z) override { return ReadSetting(z, m_zOrder); }
    STDMETHODIMP SetColorKey(COLORKEY* key) override {
        if (!key) return E_POINTER;
        if (key->KeyType & ~DWORD(CK_INDEX | CK_RGB)) return E_INVALIDARG;
        // The palette index matters only when CK_INDEX is set, so it is not checked otherwise.
        if ((key->KeyType & CK_INDEX) && key->PaletteIndex > 255) return E_INVALIDARG;
        return WriteSetting(m_key, *key);
    }
    // The key and, in pColor, the colour it is painted with (the low colour of the range).
    STDMETHODIMP GetColorKey(COLORKEY* key, DWORD* color) override {
        // Either pointer may be null, but not both.
        if (!key && !color) return E_POINTER;
        std::lock_guard<std::mutex> guard(m_settingsLock);
        if (key) *key = m_key;
        if (color) *color = m_key.LowColorValue;
        return S_OK;
    }
    STDMETHODIMP SetBlendingParameter(DWORD v) override {
        if (v > 255) return E_INVALIDARG;
        return WriteSetting(m_blending, v);
    }
    STDMETHODIMP GetBlendingParameter(DWORD* v) override { return ReadSetting(v, m_blending); }
    STDMETHODIMP SetAspectRatioMode(AM_ASPECT_RATIO_MODE mode) override {
        if (mode < AM_ARMODE_STRETCHED || mode > AM_ARMODE_STRETCHED_AS_PRIMARY) return E_INVALIDARG;
        return WriteSetting(m_aspect, mode);
    }
    STDMETHODIMP GetAspectRatioMode(AM_ASPECT_RATIO_MODE* mode) override { return ReadSetting(mode, m_aspect); }
    // Stores exactly TRUE or FALSE, whatever nonzero value the caller used.
    STDMETHODIMP SetStreamTransparent(BOOL b) override { return WriteSetting(m_transparent, b ? TRUE : FALSE); }
    STDMETHODIMP GetStreamTransparent(BOOL* b) override { return ReadSetting(b, m_transparent); }

    // IMixerPinConfig2
    STDMETHODIMP SetOverlaySurfaceColorControls(LPDDCOLORCONTROL c) override {
        if (!c) return E_POINTER;
        // An unknown flag rejects the whole call, so a caller is not told that an unsupported
        // control was set.
        if (c->dwSize != sizeof(DDCOLORCONTROL) || (c->dwFlags & ~kSupportedColourFlags)) return E_INVALIDARG;
        if (!ColourControlsValid(*c)) return E_INVALIDARG;  // nothing changes
        DDCOLORCONTROL next;
        {
            // Merges just the flagged fields into the stored set. A call with only the hue flag
            // keeps the brightness and the other earlier values, and the merged copy is what gets
            // converted.
            std::lock_guard<std::mutex> guard(m_settingsLock);
            if (c->dwFlags & DDCOLOR_BRIGHTNESS) m_colour.lBrightness = c->lBrightness;
            if (c->dwFlags & DDCOLOR_CONTRAST) m_colour.lContrast = c->lContrast;
            if (c->dwFlags & DDCOLOR_HUE) m_colour.lHue = c->lHue;
            if (c->dwFlags & DDCOLOR_SATURATION) m_colour.lSaturation = c->lSaturation;
            if (c->dwFlags & DDCOLOR_SHARPNESS) m_colour.lSharpness = c->lSharpness;
            if (c->dwFlags & DDCOLOR_GAMMA) m_colour.lGamma = c->lGamma;
            if (c->dwFlags & DDCOLOR_COLORENABLE) m_colour.lColorEnable = c->lColorEnable;
            next = m_colour;
        }
        // Receive applies the colours under this same lock, so the table and matrix change between
        // frames and not within one. Setting the defaults again makes the adjustment neutral and
        // brings back the uncopied path.
        std::lock_guard<std::mutex> guard(m_owner->m_adjustLock);
        m_owner->m_adjust.Set(SettingsFrom(next));
        return S_OK;
    }
    STDMETHODIMP GetOverlaySurfaceColorControls(LPDDCOLORCONTROL c) override {
        if (!c) return E_POINTER;
        // Checked first because the whole structure is written to the caller's memory below.
        if (c->dwSize != sizeof(DDCOLORCONTROL)) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_settingsLock);
        *c = m_colour;
        c->dwFlags = kSupportedColourFlags;
        return S_OK;
    }

    // IOverlay
    STDMETHODIMP GetPalette(DWORD* count, PALETTEENTRY** palette) override {
        if (!count || !palette) return E_POINTER;
        *count = 0;
        *palette = nullptr;
        return VFW_E_NO_PALETTE_AVAILABLE;
    }
    STDMETHODIMP SetPalette(DWORD, PALETTEENTRY*) override { return VFW_E_NO_PALETTE_AVAILABLE; }
    STDMETHODIMP GetDefaultColorKey(COLORKEY* key) override {
        if (!key) return E_POINTER;
        // Reports the same values the constructor gives m_key, independent of any key set since;
        // the two places have to agree.
        key->KeyType = CK_INDEX | CK_RGB;
        key->PaletteIndex = 253;
        key->LowColorValue = key->HighColorValue = kDefaultKey;
        return S_OK;
    }
    // The one-argument form of IOverlay returns the same stored key as the mixer pin's
    // two-argument form.
    STDMETHODIMP GetColorKey(COLORKEY* key) override { return key ? GetColorKey(key, nullptr) : E_POINTER; }
    STDMETHODIMP GetWindowHandle(HWND* hwnd) override {
        if (!hwnd) return E_POINTER;
        *hwnd = nullptr;
        return E_NOTIMPL;  // the window is the downstream renderer's
    }
    STDMETHODIMP GetClipList(RECT*, RECT*, RGNDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetVideoPosition(RECT* src, RECT* dst) override {
        if (!src || !dst) return E_POINTER;
        // Source and destination are both the full frame, such as 0, 0, 640, 480; the lock keeps
        // width and height from the same format.
        std::lock_guard<std::mutex> guard(m_owner->m_adjustLock);
        if (!IsConnected()) return VFW_E_NOT_CONNECTED;
        *src = RECT{0, 0, m_owner->m_format.width, m_owner->m_format.height};
        *dst = *src;
        return S_OK;
    }
    STDMETHODIMP Advise(IOverlayNotify*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise() override { return S_FALSE; }

protected:
    HRESULT QueryPinInterface(REFIID riid, void** ppv) override {
        // IMixerPinConfig2 extends IMixerPinConfig, so one pointer answers both. The casts here
        // select the right base, since each interface sits at its own place in the object.
        if (riid == IID_IMixerPinConfig || riid == IID_IMixerPinConfig2) {
            *ppv = static_cast<IMixerPinConfig2*>(this);
            AddRef();
            return S_OK;
        }
        if (riid == IID_IOverlay) {
            *ppv = static_cast<IOverlay*>(this);
            AddRef();
            return S_OK;
        }
        return InputPin::QueryPinInterface(riid, ppv);
    }

private:
    // One pin setting read or written under the settings lock.
    template <class T>
    HRESULT ReadSetting(T* out, const T& setting) {
        if (!out) return E_POINTER;
        std::lock_guard<std::mutex> guard(m_settingsLock);
        *out = setting;
        return S_OK;
    }
    // type_identity_t keeps the value out of template deduction: T comes from the setting alone
    // and the value converts to it.
    template <class T>
    HRESULT WriteSetting(T& setting, const std::type_identity_t<T>& value) {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        setting = value;
        return S_OK;
    }

    OverlayMixer* m_owner;
    std::mutex m_settingsLock;
    COLORKEY m_key{};
    DDCOLORCONTROL m_colour{};
    DWORD m_pos[4] = {0, 0, 10000, 10000};
    DWORD m_zOrder = 0;
    DWORD m_blending = 255;
    AM_ASPECT_RATIO_MODE m_aspect = AM_ARMODE_STRETCHED;
    BOOL m_transparent = FALSE;
};

HRESULT OverlayMixer::OutPin::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
    if (!pmt || !m_owner->m_pInput->IsConnected()) return VFW_E_TYPE_NOT_ACCEPTED;
    // Asks for full equality with the input's type, because Receive copies the picture byte for
    // byte and converts nothing.
    return m_owner->m_pInput->CurrentMediaType().Equals(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT OverlayMixer::OutPin::GetMediaType(int index, MediaType* mt) {
    // Offers a single type, at index 0, and none while the input is unconnected.
    if (index != 0 || !m_owner->m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    *mt = m_owner->m_pInput->CurrentMediaType();
    return S_OK;
}

// The seeking object takes the raw input pin pointer, so m_pInput must be initialised before
// m_pSeeking; members are initialised in the order of their declaration in the class.
OverlayMixer::OverlayMixer()
    : BaseFilter(CLSID_OverlayMixer),
      m_pInput(std::make_unique<InPin>(this)),
      m_pOutput(std::make_unique<OutPin>(this)),
      m_pSeeking(std::make_unique<SeekingPassThru>(m_pInput.get())) {}

// Defined here because the pin classes are complete only in this file, and unique_ptr needs the
// complete type to delete them.
OverlayMixer::~OverlayMixer() = default;

HRESULT OverlayMixer::Create(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<OverlayMixer>(outer, riid, ppv);
}

BasePin* OverlayMixer::GetPin(int index) {
    if (index == 0) return m_pInput.get();
    if (index == 1) return m_pOutput.get();
    return nullptr;
}

HRESULT OverlayMixer::QueryFilterInterface(REFIID riid, void** ppv) {
    if (riid == IID_IMediaSeeking) {
        *ppv = static_cast<IMediaSeeking*>(m_pSeeking.get());
        // The seeking object belongs to the filter and lives as long as it does, so the reference
        // is counted on the filter.
        AddRef();
        return S_OK;
    }
    return BaseFilter::QueryFilterInterface(riid, ppv);
}

bool OverlayMixer::PassesThrough(IMediaSample* in) {
    // A sample that changes the format in-stream is copied as before: the output keeps the format
    // it was connected with.
    AM_MEDIA_TYPE* changed = nullptr;
    if (in->GetMediaType(&changed) == S_OK && changed) {
        // GetMediaType hands over an allocated copy, which has to be freed even though only its
        // presence matters.
        DeleteMediaType(changed);
        return false;
    }
    // The renderer may keep a sample or two it was given: the upstream needs as many buffers as
    // the mixer's own output has for that.
    if (m_inputBuffers.load() < kOutputBuffers) return false;
    std::lock_guard<std::mutex> guard(m_adjustLock);
    const LONG length = in->GetActualDataLength();
    // A sample too short for the format is not passed on either; it takes the copying path, where
    // Receive rejects it with E_INVALIDARG.
    return m_adjust.IsNeutral() && length >= 0 && size_t(length) >= m_format.imageSize;
}

HRESULT OverlayMixer::Receive(IMediaSample* in) {
    if (!m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
    BYTE* src = nullptr;
    HRESULT hr = in->GetPointer(&src);
    if (FAILED(hr)) return hr;
    // Neutral colour controls leave the picture as it came: the sample itself goes on, uncopied.
    if (PassesThrough(in)) return m_pOutput->DeliverSample(in);
    const LONG length = in->GetActualDataLength();
    CComPtr<IMediaSample> out;
    // May wait until downstream frees a buffer, so it is called before m_adjustLock is taken;
    // colour controls can still be set meanwhile.
    hr = m_pOutput->GetDeliveryBuffer(&out);
    if (FAILED(hr)) return hr;
    BYTE* dst = nullptr;
    out->GetPointer(&dst);
    {
        std::lock_guard<std::mutex> guard(m_adjustLock);
        // Both buffers must hold a whole picture before the copy, which moves exactly imageSize
        // bytes.
        if (length < 0 || size_t(length) < m_format.imageSize || out->GetSize() < LONG(m_format.imageSize))
            return E_INVALIDARG;  // a sample too short for its format
        std::memcpy(dst, src, m_format.imageSize);
        // Works on the copy, so the upstream's buffer keeps its original pixels.
        m_adjust.Apply(dst, m_format);
    }
    out->SetActualDataLength(LONG(m_format.imageSize));
    REFERENCE_TIME start = 0, stop = 0;
    hr = in->GetTime(&start, &stop);
    // S_OK means that both times are valid. Another success code means only the start is, and on
    // failure the output sample is given no time.
    if (hr == S_OK)
        out->SetTime(&start, &stop);
    else if (SUCCEEDED(hr))
        out->SetTime(&start, nullptr);
    // These queries answer no with S_FALSE, which is a success code, so the comparison has to be
    // with S_OK itself.
    out->SetSyncPoint(in->IsSyncPoint() == S_OK);
    out->SetDiscontinuity(in->IsDiscontinuity() == S_OK);
    out->SetPreroll(in->IsPreroll() == S_OK);
    return m_pOutput->DeliverSample(out);
}

}  // namespace zp::dshow
