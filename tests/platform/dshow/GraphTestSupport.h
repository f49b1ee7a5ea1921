// Test fixtures of the media framework tests: a sink renderer that records what reaches it, and
// small helpers to build graphs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "atlbase.h"
#include "dshow.h"
#include "media_fixtures.h"
#include "zp/com/ClassRegistry.h"
#include "zp/dshow/Framework.h"
#include "zp/dshow/RendererBase.h"

namespace zp::dshow::test {

DEFINE_GUID(CLSID_TestVideoSink, 0xf9a313ab, 0x6d40, 0x4024, 0x84, 0x8c, 0xac, 0x3c, 0xa7, 0x0d, 0x8d, 0x8a);
DEFINE_GUID(CLSID_TestAudioSink, 0x2a0e85cf, 0x81a5, 0x4d17, 0x8d, 0x8f, 0x9a, 0x72, 0xb3, 0xb0, 0xfc, 0x6a);

// What a sink saw of one sample.
struct SampleRecord {
    REFERENCE_TIME start = 0, stop = 0;
    LONGLONG mediaStart = -1;
    bool discontinuity = false;
    int flushes = 0;           // flushes seen before this sample arrived
    int firstByte = -1;        // first byte of the data (Y of the first pixel for YUV video)
    LONG length = 0;
    std::chrono::steady_clock::time_point when;
};

// A renderer that accepts the types its predicate accepts, waits for each sample's time on the
// clock like every renderer, and records the samples (and keeps audio data).
class TestSink final : public RendererBase {
public:
    using Accept = std::function<bool(const AM_MEDIA_TYPE&)>;
    TestSink(REFCLSID clsid, Accept accept) : RendererBase(clsid, u"In"), m_accept(std::move(accept)) {}

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
        return pmt && m_accept(*pmt) ? S_OK : S_FALSE;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        SampleRecord r;
        HRESULT hr = sample->GetTime(&r.start, &r.stop);
        if (FAILED(hr)) r.start = r.stop = -1;
        LONGLONG me = 0;
        if (sample->GetMediaTime(&r.mediaStart, &me) != S_OK) r.mediaStart = -1;
        r.discontinuity = sample->IsDiscontinuity() == S_OK;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        r.length = sample->GetActualDataLength();
        if (data && r.length > 0) r.firstByte = data[0];
        r.when = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> guard(m_recordLock);
        r.flushes = m_flushes;
        m_records.push_back(r);
        if (data && r.length > 0 && m_records.size() == 1) m_firstData.assign(data, data + r.length);
        if (data && IsEqualGUID(Input().CurrentMediaType().majortype, MEDIATYPE_Audio)) {
            auto* p = reinterpret_cast<const int16_t*>(data);
            m_audio.insert(m_audio.end(), p, p + r.length / 2);
        }
        return S_OK;
    }
    bool OnReceiveFirstSample(IMediaSample* sample, HRESULT&) override {
        LONGLONG ms = -1, me = -1;
        if (sample->GetMediaTime(&ms, &me) != S_OK) ms = -1;
        std::lock_guard<std::mutex> guard(m_recordLock);
        m_stills.push_back(ms);
        return false;  // rendered, and recorded, when its time comes
    }
    // Media times of the samples shown as still pictures while paused.
    std::vector<LONGLONG> Stills() {
        std::lock_guard<std::mutex> guard(m_recordLock);
        return m_stills;
    }
    void OnFlush() override {
        std::lock_guard<std::mutex> guard(m_recordLock);
        ++m_flushes;
        m_audio.clear();
    }

    std::vector<SampleRecord> Records() {
        std::lock_guard<std::mutex> guard(m_recordLock);
        return m_records;
    }
    std::vector<int16_t> Audio() {
        std::lock_guard<std::mutex> guard(m_recordLock);
        return m_audio;
    }
    int Flushes() {
        std::lock_guard<std::mutex> guard(m_recordLock);
        return m_flushes;
    }
    // The bytes of the first sample rendered.
    std::vector<BYTE> FirstData() {
        std::lock_guard<std::mutex> guard(m_recordLock);
        return m_firstData;
    }
    MediaType Connected() { return Input().CurrentMediaType(); }

private:
    Accept m_accept;
    std::mutex m_recordLock;
    std::vector<SampleRecord> m_records;
    std::vector<int16_t> m_audio;
    std::vector<BYTE> m_firstData;
    std::vector<LONGLONG> m_stills;
    int m_flushes = 0;
};

inline bool IsVideoOf(const AM_MEDIA_TYPE& mt, REFGUID subtype) {
    return IsEqualGUID(mt.majortype, MEDIATYPE_Video) && IsEqualGUID(mt.subtype, subtype) &&
           IsEqualGUID(mt.formattype, FORMAT_VideoInfo);
}

inline bool IsPcm(const AM_MEDIA_TYPE& mt, int rate = 0, int channels = 0) {
    if (!IsEqualGUID(mt.majortype, MEDIATYPE_Audio) || !IsEqualGUID(mt.subtype, MEDIASUBTYPE_PCM) ||
        !IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) || mt.cbFormat < sizeof(WAVEFORMATEX))
        return false;
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    return wfx->wBitsPerSample == 16 && (rate == 0 || int(wfx->nSamplesPerSec) == rate) &&
           (channels == 0 || wfx->nChannels == channels);
}

inline CComPtr<TestSink> MakeSink(REFCLSID clsid, TestSink::Accept accept) {
    return CComPtr<TestSink>(new TestSink(clsid, std::move(accept)));
}

// The n-th pin of a direction.
inline CComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir, int n = 0) {
    CComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins))) return {};
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        CComPtr<IPin> held;
        held.Attach(pin);
        PIN_DIRECTION d;
        held->QueryDirection(&d);
        if (d == dir && n-- == 0) return held;
    }
    return {};
}

// The output pin of a source whose first media type has this major type.
inline CComPtr<IPin> SourcePin(IBaseFilter* source, REFGUID major) {
    for (int i = 0;; ++i) {
        CComPtr<IPin> pin = PinOf(source, PINDIR_OUTPUT, i);
        if (!pin) return {};
        CComPtr<IEnumMediaTypes> types;
        AM_MEDIA_TYPE* mt = nullptr;
        if (SUCCEEDED(pin->EnumMediaTypes(&types)) && types->Next(1, &mt, nullptr) == S_OK) {
            bool match = IsEqualGUID(mt->majortype, major);
            DeleteMediaType(mt);
            if (match) return pin;
        }
    }
}

inline std::vector<CComPtr<IBaseFilter>> FiltersOf(IFilterGraph* graph) {
    std::vector<CComPtr<IBaseFilter>> out;
    CComPtr<IEnumFilters> e;
    if (FAILED(graph->EnumFilters(&e))) return out;
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
        CComPtr<IBaseFilter> held;
        held.Attach(f);
        out.push_back(held);
    }
    return out;
}

inline int CountOfClass(IFilterGraph* graph, REFCLSID clsid) {
    int n = 0;
    for (auto& f : FiltersOf(graph)) {
        CLSID c{};
        f->GetClassID(&c);
        if (IsEqualGUID(c, clsid)) ++n;
    }
    return n;
}

// Polls until `done` holds or the time runs out.
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Base fixture: COM on the test thread and a new graph.
class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        RegisterFrameworkClasses();
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      reinterpret_cast<void**>(&m_graph));
        ASSERT_EQ(hr, S_OK);
    }
    void TearDown() override {
        if (m_graph) {
            CComQIPtr<IMediaControl> control(m_graph.p);
            if (control) control->Stop();
        }
        m_graph = nullptr;
        for (auto& c : m_registered) com::UnregisterClassFactory(c);
        m_registered.clear();
        for (auto& e : m_hidden) com::RegisterClassEntry(std::move(e));
        m_hidden.clear();
        CoUninitialize();
    }
    CComPtr<IBaseFilter> AddSource(const std::string& path) {
        CComPtr<IBaseFilter> source;
        std::u16string wide = Wide(path);
        HRESULT hr = m_graph->AddSourceFilter(wide.c_str(), wide.c_str(), &source);
        EXPECT_EQ(hr, S_OK) << path;
        return source;
    }
    // Registers a sink class for Connect and Render, above every real renderer.
    void RegisterSink(REFCLSID clsid, const std::u16string& name, TestSink::Accept accept,
                      DWORD merit = MERIT_PREFERRED + 0x100) {
        com::RegisterClassFactory(
            clsid, CLSCTX_INPROC_SERVER,
            [clsid, accept](IUnknown* outer, REFIID riid, void** ppv) {
                return com::CreateObject<TestSink>(outer, riid, ppv, clsid, accept);
            },
            name, kFilterCategory, merit);
        m_registered.push_back(clsid);
    }
    // Takes a class out of the registry until the test ends (to make a renderer missing).
    void HideClass(REFCLSID clsid) {
        if (auto entry = com::UnregisterClassFactory(clsid)) m_hidden.push_back(std::move(*entry));
    }
    void HideSystemRenderers() {
        for (const GUID* c : {&CLSID_VideoRenderer, &CLSID_VideoMixingRenderer9, &CLSID_OverlayMixer, &CLSID_DSoundRender})
            HideClass(*c);
    }
    CComPtr<IGraphBuilder> m_graph;
    std::vector<CLSID> m_registered;
    std::vector<com::ClassEntry> m_hidden;
};

// A graph that runs as fast as its source delivers (no reference clock), with its control,
// seeking and event interfaces, for the tests that play real files through sinks.
class FreeRunningGraphTest : public GraphTest {
protected:
    // Takes the clock away and the interfaces; call once the filters are connected.
    void TakeInterfaces() {
        CComQIPtr<IMediaFilter> filter(m_graph.p);
        ASSERT_TRUE(filter);
        ASSERT_EQ(filter->SetSyncSource(nullptr), S_OK);
        m_control = m_graph;
        m_seeking = m_graph;
        m_events = m_graph;
        ASSERT_TRUE(m_control && m_seeking && m_events);
    }
    void RunToTheEnd() {
        ASSERT_EQ(m_control->Run(), S_OK);
        LONG code = 0;
        ASSERT_EQ(m_events->WaitForCompletion(10000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
    }

    CComQIPtr<IMediaControl> m_control;
    CComQIPtr<IMediaSeeking> m_seeking;
    CComQIPtr<IMediaEventEx> m_events;
};

}  // namespace zp::dshow::test
