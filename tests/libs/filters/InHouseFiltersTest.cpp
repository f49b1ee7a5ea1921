// The in-house filters in a real filter graph: a test source pushes known samples through the
// audio EQ filter or the subtitle filter into a test sink that keeps what arrives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "ZorbelFilters.h"
#include "ZorbelFiltersLib.h"
#include "zp/dshow/BaseFilter.h"
#include "zp/dshow/RendererBase.h"
#include "zp/dshow/SourceStream.h"

using namespace zp::dshow;

namespace {

DEFINE_GUID(CLSID_TestSource, 0x5f1e0a01, 0x1111, 0x4a4a, 0x90, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01);
DEFINE_GUID(CLSID_TestSink, 0x5f1e0a01, 0x1111, 0x4a4a, 0x90, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02);

// Fills sample n with a pattern of its own, so that every byte tells where it came from.
using Filler = void (*)(int n, BYTE* data, long size);

class TestSource;

class TestStream final : public SourceStream {
public:
    TestStream(TestSource* owner, BaseFilter* filter);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT GetMediaType(int index, MediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    TestSource* m_owner;
    int m_next = 0;
};

class TestSource final : public BaseFilter {
public:
    TestSource(MediaType type, long sampleSize, int count, REFERENCE_TIME duration, Filler fill)
        : BaseFilter(CLSID_TestSource), type(std::move(type)), sampleSize(sampleSize), count(count),
          duration(duration), fill(fill), m_pin(this, this) {}
    int GetPinCount() override { return 1; }
    BasePin* GetPin(int index) override { return index == 0 ? &m_pin : nullptr; }

    MediaType type;
    long sampleSize;
    int count;
    REFERENCE_TIME duration;  // of one sample
    Filler fill;

private:
    TestStream m_pin;
};

TestStream::TestStream(TestSource* owner, BaseFilter* filter) : SourceStream(filter, u"Out"), m_owner(owner) {}

HRESULT TestStream::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
    return pmt && MediaType(*pmt).Equals(m_owner->type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TestStream::GetMediaType(int index, MediaType* mt) {
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    *mt = m_owner->type;
    return S_OK;
}

HRESULT TestStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 4;
    request->cbBuffer = m_owner->sampleSize;
    request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT TestStream::FillBuffer(IMediaSample* sample) {
    if (m_next >= m_owner->count) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    m_owner->fill(m_next, data, m_owner->sampleSize);
    sample->SetActualDataLength(m_owner->sampleSize);
    REFERENCE_TIME start = m_next * m_owner->duration, stop = start + m_owner->duration;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++m_next;
    return S_OK;
}

// Keeps a copy of every sample that reaches it, without waiting for a clock.
class TestSink final : public RendererBase {
public:
    explicit TestSink(GUID major) : RendererBase(CLSID_TestSink, u"In"), m_major(major) { m_waitForClock = false; }
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
        return pmt && IsEqualGUID(pmt->majortype, m_major) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::lock_guard<std::mutex> lock(m_lock);
        samples.emplace_back(data, data + sample->GetActualDataLength());
        return S_OK;
    }
    std::vector<std::vector<BYTE>> Samples() {
        std::lock_guard<std::mutex> lock(m_lock);
        return samples;
    }

private:
    GUID m_major;
    std::mutex m_lock;
    std::vector<std::vector<BYTE>> samples;
};

void AudioPattern(int n, BYTE* data, long size) {
    for (long i = 0; i < size; ++i) data[i] = static_cast<BYTE>((n * 31 + i * 7) & 0xFF);
}

void GreyFrame(int, BYTE* data, long size) {
    const long luma = 320 * 240;
    std::memset(data, 16, static_cast<size_t>(luma));
    std::memset(data + luma, 128, static_cast<size_t>(size - luma));
}

struct Graph {
    CComPtr<IGraphBuilder> builder;
    Graph() {
        CoInitialize(nullptr);
        RegisterZorbelFilters();
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         reinterpret_cast<void**>(&builder));
        // No clock: the test runs as fast as the samples go.
        CComQIPtr<IMediaFilter> mediaFilter(builder);
        if (mediaFilter) mediaFilter->SetSyncSource(nullptr);
    }
    ~Graph() {
        if (CComQIPtr<IMediaControl> control{builder}) control->Stop();
        builder = nullptr;
        CoUninitialize();
    }
    HRESULT Chain(IBaseFilter* source, IBaseFilter* middle, IBaseFilter* sink) {
        HRESULT hr = builder->AddFilter(source, u"Test Source");
        if (SUCCEEDED(hr)) hr = builder->AddFilter(middle, u"Middle");
        if (SUCCEEDED(hr)) hr = builder->AddFilter(sink, u"Test Sink");
        CComPtr<IPin> out, in, mOut, sIn;
        if (SUCCEEDED(hr)) hr = source->FindPin(u"Out", &out);
        if (SUCCEEDED(hr)) hr = middle->FindPin(u"In", &in);
        if (SUCCEEDED(hr)) hr = middle->FindPin(u"Out", &mOut);
        if (SUCCEEDED(hr)) hr = sink->FindPin(u"In", &sIn);
        if (SUCCEEDED(hr)) hr = builder->ConnectDirect(out, in, nullptr);
        if (SUCCEEDED(hr)) hr = builder->ConnectDirect(mOut, sIn, nullptr);
        return hr;
    }
    // Runs to the end of the stream; the result of WaitForCompletion's event code.
    LONG RunToEnd() {
        CComQIPtr<IMediaControl> control(builder);
        CComQIPtr<IMediaEvent> events(builder);
        if (!control || !events || FAILED(control->Run())) return -1;
        LONG code = 0;
        events->WaitForCompletion(10000, &code);
        control->Stop();
        return code;
    }
};

CComPtr<IBaseFilter> Create(REFCLSID clsid) {
    CComPtr<IBaseFilter> filter;
    CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    return filter;
}

struct TapLog {
    std::mutex lock;
    std::vector<std::vector<BYTE>> seen;
    std::atomic<int> calls{0};
};

int RecordSample(IMediaSample* sample, DWORD word1, DWORD word2, void* context) {
    auto* log = static_cast<TapLog*>(context);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::lock_guard<std::mutex> lock(log->lock);
    log->seen.emplace_back(data, data + sample->GetActualDataLength());
    if (word1 != 0 || word2 != 0) log->seen.clear();  // the two words are always 0
    ++log->calls;
    return 0;
}

std::string WriteSami(const std::string& name, const std::string& body) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << body;
    return path;
}

std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

TEST(AudioEQFilterTest, TapSeesEverySampleOnceAndBytesPassUnchanged) {
    Graph graph;
    ASSERT_TRUE(graph.builder);
    const int kSamples = 40;
    const long kBytes = 4800 * 4;  // 100 ms of 48 kHz stereo 16-bit
    auto* source = new TestSource(MakePcmType(48000, 2), kBytes, kSamples, 1000000, AudioPattern);
    CComPtr<IBaseFilter> sourceRef(source);
    auto* sink = new TestSink(MEDIATYPE_Audio);
    CComPtr<IBaseFilter> sinkRef(sink);
    CComPtr<IBaseFilter> tap = Create(CLSID_ZorbelAudioEQFilter);
    ASSERT_TRUE(tap);
    ASSERT_EQ(S_OK, graph.Chain(sourceRef, tap, sinkRef));

    CComPtr<ISampleTap> control;
    ASSERT_EQ(S_OK, tap->QueryInterface(IID_ISampleTap, reinterpret_cast<void**>(&control)));
    TapLog log;
    ASSERT_EQ(S_OK, control->SetCallback(RecordSample, &log));
    EXPECT_EQ(EC_COMPLETE, graph.RunToEnd());

    std::vector<std::vector<BYTE>> expected(kSamples, std::vector<BYTE>(static_cast<size_t>(kBytes)));
    for (int n = 0; n < kSamples; ++n) AudioPattern(n, expected[static_cast<size_t>(n)].data(), kBytes);
    EXPECT_EQ(kSamples, log.calls.load());
    EXPECT_EQ(expected, log.seen);
    EXPECT_EQ(expected, sink->Samples());
}

TEST(AudioEQFilterTest, NullCallbackEndsTheCalls) {
    Graph graph;
    auto* source = new TestSource(MakePcmType(48000, 2), 1920, 10, 100000, AudioPattern);
    CComPtr<IBaseFilter> sourceRef(source);
    auto* sink = new TestSink(MEDIATYPE_Audio);
    CComPtr<IBaseFilter> sinkRef(sink);
    CComPtr<IBaseFilter> tap = Create(CLSID_ZorbelAudioEQFilter);
    ASSERT_EQ(S_OK, graph.Chain(sourceRef, tap, sinkRef));
    CComPtr<ISampleTap> control;
    tap->QueryInterface(IID_ISampleTap, reinterpret_cast<void**>(&control));
    TapLog log;
    control->SetCallback(RecordSample, &log);
    control->SetCallback(nullptr, &log);
    EXPECT_EQ(EC_COMPLETE, graph.RunToEnd());
    EXPECT_EQ(0, log.calls.load());
    EXPECT_EQ(10u, sink->Samples().size());
}

TEST(AudioEQFilterTest, RefusesVideo) {
    Graph graph;
    auto* source = new TestSource(MakeVideoType(MEDIASUBTYPE_I420, 320, 240, 400000), 320 * 240 * 3 / 2, 1, 400000,
                                  GreyFrame);
    CComPtr<IBaseFilter> sourceRef(source);
    CComPtr<IBaseFilter> tap = Create(CLSID_ZorbelAudioEQFilter);
    graph.builder->AddFilter(sourceRef, u"Test Source");
    graph.builder->AddFilter(tap, u"Tap");
    CComPtr<IPin> out, in;
    sourceRef->FindPin(u"Out", &out);
    tap->FindPin(u"In", &in);
    EXPECT_TRUE(FAILED(graph.builder->ConnectDirect(out, in, nullptr)));
}

TEST(SubTitleFilterTest, LoadSubtitleListsTheLanguageClasses) {
    CoInitialize(nullptr);
    RegisterZorbelFilters();
    CComPtr<IBaseFilter> filter = Create(CLSID_ZorbelSubTitleFilter);
    ASSERT_TRUE(filter);
    CComPtr<ISubTitleCtrl> control;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISubTitleCtrl, reinterpret_cast<void**>(&control)));
    std::string path = WriteSami("classes.smi",
                                 "<SAMI><HEAD><STYLE>.KRCC{Name:Korean;lang:ko-KR}.ENCC{Name:English;lang:en-US}"
                                 "</STYLE></HEAD><BODY><SYNC Start=0><P Class=KRCC>a<SYNC Start=0><P Class=ENCC>b"
                                 "</BODY></SAMI>");
    SUBTITLE_ENTRY_LIST list{};
    ASSERT_EQ(S_OK, control->LoadSubtitle(Utf16(path).c_str(), &list));
    ASSERT_EQ(2, list.count);
    EXPECT_EQ(u"KRCC", std::u16string(list.pszClass[0]));
    EXPECT_EQ(u"Korean", std::u16string(list.pszName[0]));
    EXPECT_EQ(u"ko-KR", std::u16string(list.pszLanguage[0]));
    EXPECT_EQ(u"ENCC", std::u16string(list.pszClass[1]));
    EXPECT_EQ(u"en-US", std::u16string(list.pszLanguage[1]));
    for (int i = 0; i < list.count; ++i) {
        CoTaskMemFree(list.pszClass[i]);
        CoTaskMemFree(list.pszName[i]);
        CoTaskMemFree(list.pszLanguage[i]);
    }
    EXPECT_EQ(S_OK, control->SelectEntry(1));
    EXPECT_EQ(E_INVALIDARG, control->SelectEntry(2));

    SUBTITLE_ENTRY_LIST missing{};
    EXPECT_TRUE(FAILED(control->LoadSubtitle(u"/nonexistent/dir/x.smi", &missing)));
    EXPECT_EQ(0, missing.count);
    EXPECT_EQ(E_POINTER, control->SetStyle(nullptr));
    filter = nullptr;
    control = nullptr;
    CoUninitialize();
}

TEST(SubTitleFilterTest, DrawsTheCueOnFramesAtItsTimeOnly) {
    Graph graph;
    // Frames of 100 ms; the cue shows from 0 to 1000 ms.
    const long kFrame = 320 * 240 * 3 / 2;
    auto* source = new TestSource(MakeVideoType(MEDIASUBTYPE_I420, 320, 240, 1000000), kFrame, 15, 1000000, GreyFrame);
    CComPtr<IBaseFilter> sourceRef(source);
    auto* sink = new TestSink(MEDIATYPE_Video);
    CComPtr<IBaseFilter> sinkRef(sink);
    CComPtr<IBaseFilter> filter = Create(CLSID_ZorbelSubTitleFilter);
    ASSERT_EQ(S_OK, graph.Chain(sourceRef, filter, sinkRef));
    CComPtr<ISubTitleCtrl> control;
    filter->QueryInterface(IID_ISubTitleCtrl, reinterpret_cast<void**>(&control));
    std::string path = WriteSami("cue.smi", "<SAMI><BODY><SYNC Start=0><P>Hello World<SYNC Start=1000><P>&nbsp;"
                                            "</BODY></SAMI>");
    ASSERT_EQ(S_OK, control->SetSubtitleFile(Utf16(path).c_str()));
    EXPECT_EQ(EC_COMPLETE, graph.RunToEnd());

    auto frames = sink->Samples();
    ASSERT_EQ(15u, frames.size());
    auto brightLumaInBottomHalf = [](const std::vector<BYTE>& f) {
        int count = 0;
        for (int y = 120; y < 240; ++y)
            for (int x = 0; x < 320; ++x) count += f[static_cast<size_t>(y * 320 + x)] > 128;
        return count;
    };
    auto brightLumaInTopHalf = [](const std::vector<BYTE>& f) {
        int count = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 320; ++x) count += f[static_cast<size_t>(y * 320 + x)] > 128;
        return count;
    };
    EXPECT_GT(brightLumaInBottomHalf(frames[5]), 50);   // 500 ms: the cue shows
    EXPECT_EQ(0, brightLumaInTopHalf(frames[5]));       // bottom-centred
    EXPECT_EQ(0, brightLumaInBottomHalf(frames[12]));   // 1200 ms: ended by &nbsp;
}
