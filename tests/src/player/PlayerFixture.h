// What the player's tests share: a player window under a recording host in the headless display,
// waiting on conditions, a class of the registry swapped for the length of a test, stand-ins for
// the in-house filters that can be told to fail, and the views of what the player shows and plays.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <mmreg.h>

#include "MPPlayWnd.h"
#include "MovieBaseUtil.h"
#include "media_fixtures.h"
#include "WideString.h"
#include "zp/AudioDevice.h"
#include "zp/Automation.h"
#include "zp/com/ClassRegistry.h"
#include "zp/dshow/TransformFilter.h"

namespace zp::test {

// Pumps the thread's messages until the condition holds or the time is up; true when it held.
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 4000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        zp::automation::PumpFor(10);
    }
    return true;
}

// A class of the registry replaced (or removed, with an empty factory) until the end of the scope.
class ClassSwap {
public:
    ClassSwap(REFCLSID clsid, zp::com::Factory factory) : m_clsid(clsid) {
        m_saved = zp::com::UnregisterClassFactory(clsid);
        if (factory)
            zp::com::RegisterClassFactory(clsid, m_saved ? m_saved->context : static_cast<DWORD>(CLSCTX_INPROC_SERVER), std::move(factory),
                                          m_saved ? m_saved->name : u"stand-in",
                                          m_saved ? m_saved->category : GUID_NULL, m_saved ? m_saved->merit : 0);
    }
    ~ClassSwap() {
        zp::com::UnregisterClassFactory(m_clsid);
        if (m_saved) zp::com::RegisterClassEntry(*m_saved);
    }
    const std::optional<zp::com::ClassEntry>& Saved() const { return m_saved; }
    ClassSwap(const ClassSwap&) = delete;
    ClassSwap& operator=(const ClassSwap&) = delete;

private:
    CLSID m_clsid;
    std::optional<zp::com::ClassEntry> m_saved;
};

// Stands in for the audio EQ filter: PCM passes; it can refuse every connection and leave out the
// sample tap interface.
class CStandInTap final : public zp::dshow::TransformFilter, public ISampleTap {
public:
    static inline std::atomic<bool> s_bRefuse{false};
    static inline std::atomic<bool> s_bAnswersTap{true};

    CStandInTap() : TransformFilter(CLSID_ZorbelAudioEQFilter) {}
    STDMETHODIMP_(ULONG) AddRef() override { return TransformFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return TransformFilter::Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return TransformFilter::QueryInterface(riid, ppv); }
    STDMETHODIMP SetCallback(SampleCallback, void*) override { return S_OK; }
    HRESULT CheckInputType(const AM_MEDIA_TYPE* pmt) override {
        if (!pmt || s_bRefuse) return VFW_E_TYPE_NOT_ACCEPTED;
        if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_PCM))
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    HRESULT CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) override {
        if (!in || !out) return E_POINTER;
        return IsEqualGUID(in->subtype, out->subtype) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Receive(IMediaSample* in) override { return DeliverOutput(in); }

    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
        return zp::com::CreateObject<CStandInTap>(outer, riid, ppv);
    }

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override {
        if (s_bAnswersTap && IsEqualGUID(riid, IID_ISampleTap)) {
            *ppv = static_cast<ISampleTap*>(this);
            AddRef();
            return S_OK;
        }
        return TransformFilter::QueryFilterInterface(riid, ppv);
    }
};

// Stands in for the subtitle filter: frames pass unchanged; every control call is recorded. It
// can leave out the control interface.
class CRecordingSubTitle final : public zp::dshow::TransformFilter, public ISubTitleCtrl {
public:
    struct Log {
        std::vector<std::u16string> loads;       // LoadSubtitle sources
        std::vector<std::u16string> files;       // SetSubtitleFile sources
        std::vector<BOOL> shows;                 // ShowSubtitle arguments
        std::vector<SUBTITLE_STYLE_RECORD> styles;
    };
    static inline Log s_log;
    static inline bool s_bAnswersCtrl = true;

    CRecordingSubTitle() : TransformFilter(CLSID_ZorbelSubTitleFilter) {}
    STDMETHODIMP_(ULONG) AddRef() override { return TransformFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return TransformFilter::Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return TransformFilter::QueryInterface(riid, ppv); }

    STDMETHODIMP LoadSubtitle(LPCWSTR pszSource, SUBTITLE_ENTRY_LIST* pList) override {
        s_log.loads.emplace_back(pszSource ? pszSource : u"");
        if (pList) *pList = SUBTITLE_ENTRY_LIST{};
        return E_FAIL;  // as for a source that is no subtitle document
    }
    STDMETHODIMP SetSubtitleFile(LPCWSTR pszSource) override {
        s_log.files.emplace_back(pszSource ? pszSource : u"");
        return S_OK;
    }
    STDMETHODIMP SelectEntry(int) override { return S_OK; }
    STDMETHODIMP SetStyle(const SUBTITLE_STYLE_RECORD* pStyle) override {
        if (pStyle) s_log.styles.push_back(*pStyle);
        return S_OK;
    }
    STDMETHODIMP ShowSubtitle(BOOL bShow) override {
        s_log.shows.push_back(bShow);
        return S_OK;
    }

    HRESULT CheckInputType(const AM_MEDIA_TYPE* pmt) override {
        if (!pmt || !IsEqualGUID(pmt->majortype, MEDIATYPE_Video)) return VFW_E_TYPE_NOT_ACCEPTED;
        const bool bKnown = IsEqualGUID(pmt->subtype, MEDIASUBTYPE_I420) || IsEqualGUID(pmt->subtype, MEDIASUBTYPE_IYUV) ||
                            IsEqualGUID(pmt->subtype, MEDIASUBTYPE_YV12) || IsEqualGUID(pmt->subtype, MEDIASUBTYPE_RGB32);
        return bKnown && IsEqualGUID(pmt->formattype, FORMAT_VideoInfo) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) override {
        if (!in || !out) return E_POINTER;
        return IsEqualGUID(in->subtype, out->subtype) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Receive(IMediaSample* in) override { return DeliverOutput(in); }

    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
        return zp::com::CreateObject<CRecordingSubTitle>(outer, riid, ppv);
    }

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override {
        if (s_bAnswersCtrl && IsEqualGUID(riid, IID_ISubTitleCtrl)) {
            *ppv = static_cast<ISubTitleCtrl*>(this);
            AddRef();
            return S_OK;
        }
        return TransformFilter::QueryFilterInterface(riid, ppv);
    }
};

// The player's parent that records nothing.
class CQuietHost : public CWnd {};

// A player window covering a visible top-level host window of the given class.
template <class Host>
class PlayerFixtureOn : public testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        m_host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 480,
                        nullptr, 0);
        m_player.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 640, 480), &m_host, 0);
    }
    void TearDown() override {
        m_player.Open(CString(), 0);
        m_player.DestroyWindow();
        m_host.DestroyWindow();
        CoUninitialize();
    }

    LONGLONG Position() {
        LONGLONG pos = -1;
        if (m_player.m_pSeeking) m_player.m_pSeeking->GetCurrentPosition(&pos);
        return pos;
    }
    // The graph's own state, not the player's idea of it.
    OAFilterState GraphState() {
        OAFilterState state = -1;
        if (m_player.m_pMediaControl) m_player.m_pMediaControl->GetState(100, &state);
        return state;
    }

    // The host's pixels (BGRA words).
    std::vector<std::uint32_t> Pixels(int& w, int& h) {
        std::vector<std::uint32_t> pixels;
        zp::automation::ReadPixels(m_host.GetSafeHwnd(), pixels, w, h);
        return pixels;
    }
    // Pixels of rows [top, bottom) far from the picture's flat colour at the top-left corner: the
    // glyphs and outline of subtitle text on the flat test frames.
    int TextPixels(double top, double bottom) {
        int w = 0, h = 0;
        std::vector<std::uint32_t> pixels = Pixels(w, h);
        if (pixels.empty()) return -1;
        const std::uint32_t background = pixels[0];
        int count = 0;
        for (int y = static_cast<int>(h * top); y < static_cast<int>(h * bottom); ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t p = pixels[static_cast<size_t>(y * w + x)];
                count += std::abs(static_cast<int>(p & 0xFF) - static_cast<int>(background & 0xFF)) > 60;
            }
        return count;
    }

    // Plays from where the player is for about `seconds` of media time and gives the RMS of the
    // first channel of what the null sound device played meanwhile.
    double PlayedRms(double seconds) {
        zp::audio::StartCapture(zp::audio::Format{48000, 2});
        const LONGLONG start = Position() > 0 ? Position() : 0;
        if (FAILED(m_player.Play())) {
            zp::audio::StopCapture();
            return -1;
        }
        PumpUntil([&] { return Position() >= start + static_cast<LONGLONG>(seconds * 1e7); }, 6000);
        m_player.Stop();
        std::vector<std::int16_t> samples = zp::audio::StopCapture();
        double sum = 0;
        size_t n = 0;
        for (size_t i = 0; i < samples.size(); i += 2, ++n) sum += double(samples[i]) * samples[i];
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }

    Host m_host;
    CMPPlayWnd m_player;
};

using PlayerFixture = PlayerFixtureOn<CQuietHost>;

// The filters on the audio (or video) path, from the renderer up to the source, by the names they
// were added under; a path that breaks off ends with "(cut)".
inline std::vector<std::u16string> AudioPath(IGraphBuilder* pGraph, const GUID& majorType = MEDIATYPE_Audio) {
    std::vector<std::u16string> names;
    CComPtr<IBaseFilter> pFilter;
    if (FAILED(FindRenderer(pGraph, &majorType, &pFilter)) || !pFilter) return names;
    for (int guard = 0; pFilter && guard < 64; ++guard) {
        FILTER_INFO info{};
        pFilter->QueryFilterInfo(&info);
        if (info.pGraph) info.pGraph->Release();
        names.emplace_back(info.achName);
        CComPtr<IPin> pIn;
        if (FAILED(GetPin(pFilter, PINDIR_INPUT, 0, &pIn)) || !pIn) break;  // the source
        CComPtr<IPin> pUp;
        if (FAILED(pIn->ConnectedTo(&pUp)) || !pUp) {
            names.emplace_back(u"(cut)");
            break;
        }
        PIN_INFO pin{};
        pUp->QueryPinInfo(&pin);
        pFilter.Attach(pin.pFilter);
    }
    return names;
}

inline std::string Join(const std::vector<std::u16string>& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += " <- ";
        for (char16_t c : n) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    }
    return out;
}

inline ClipSpec VideoClipSpec() {
    ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.seconds = 1.0;
    return spec;
}

inline ClipSpec ToneSpec(double seconds = 2.0) {
    ClipSpec spec;
    spec.video = VideoCodec::None;
    spec.audio = AudioCodec::Pcm;
    spec.seconds = seconds;
    return spec;
}

}  // namespace zp::test
