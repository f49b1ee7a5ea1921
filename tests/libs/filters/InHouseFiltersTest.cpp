// The in-house filters in a real filter graph: a test source pushes known samples through the
// audio EQ filter or the subtitle filter into a test sink that keeps what arrives.
#include <gtest/gtest.h>

#include <iconv.h>
#include <stdlib.h>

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

// The two test filters are made with new, not through CoCreateInstance, so these ids are never
// registered here. They only identify the filters to their base classes.
DEFINE_GUID(CLSID_TestSource, 0x5f1e0a01, 0x1111, 0x4a4a, 0x90, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01);
DEFINE_GUID(CLSID_TestSink, 0x5f1e0a01, 0x1111, 0x4a4a, 0x90, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02);

// Fills sample n with a pattern of its own, so that every byte tells where it came from.
using Filler = void (*)(int n, BYTE* data, long size);

// Declared ahead because the two classes need each other: the pin keeps a pointer to its filter,
// and the filter holds the pin by value.
class TestSource;

// The source's single output pin. It holds no content settings of its own: type, sample size,
// count, duration and filler are read from the owning TestSource on each call, so one pin class
// serves both the audio and the video tests.
class TestStream final : public SourceStream {
public:
    TestStream(TestSource* owner, BaseFilter* filter);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT GetMediaType(int index, MediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    TestSource* m_owner;
    // Index of the next sample to send. Nothing sets it back to 0, so a source delivers its
    // samples once; a second run would end at once. Each test therefore builds a new source.
    int m_next = 0;
};

// A source filter that sends `count` samples of one fixed type and size, each filled by `fill` and
// stamped back to back from time 0.
class TestSource final : public BaseFilter {
public:
    // The pin gets `this` twice, once as the owner whose settings it reads and once as the filter
    // it belongs to. Durations are in DirectShow's 100 ns units, so 1000000 is 100 ms.
    TestSource(MediaType type, long sampleSize, int count, REFERENCE_TIME duration, Filler fill)
        : BaseFilter(CLSID_TestSource), type(std::move(type)), sampleSize(sampleSize), count(count),
          duration(duration), fill(fill), m_pin(this, this) {}
    int GetPinCount() override { return 1; }
    BasePin* GetPin(int index) override { return index == 0 ? &m_pin : nullptr; }

    // These settings are public because TestStream reads them. They must not change once the graph
    // runs, since the pin looks at them for every sample.
    MediaType type;
    long sampleSize;
    int count;
    REFERENCE_TIME duration;  // of one sample
    Filler fill;

private:
    // Declared last, so the settings above are constructed before the pin that points back to
    // them.
    TestStream m_pin;
};

// The pin's name must stay "Out": Graph::Chain finds it by that name. The member functions are
// defined down here because they use TestSource's fields, which need the complete class.
TestStream::TestStream(TestSource* owner, BaseFilter* filter) : SourceStream(filter, u"Out"), m_owner(owner) {}

HRESULT TestStream::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
    // Only the source's exact type is accepted, so a filter downstream cannot negotiate another
    // format and the bytes that arrive can be compared with the pattern. A null type is refused.
    return pmt && MediaType(*pmt).Equals(m_owner->type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TestStream::GetMediaType(int index, MediaType* mt) {
    // There is one type to offer, at index 0. VFW_S_NO_MORE_ITEMS is a success code that ends the
    // enumeration.
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    *mt = m_owner->type;
    return S_OK;
}

// Asks for four buffers of exactly one sample each, because FillBuffer writes sampleSize bytes
// without looking at the buffer's capacity. What the allocator settled on goes into `actual`,
// which is not used; only the result is passed on.
HRESULT TestStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 4;
    request->cbBuffer = m_owner->sampleSize;
    request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT TestStream::FillBuffer(IMediaSample* sample) {
    // S_FALSE tells the streaming base class that the data is over. With a count of 10, samples 0
    // to 9 are sent and the eleventh call ends the stream, which lets RunToEnd see EC_COMPLETE.
    if (m_next >= m_owner->count) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    m_owner->fill(m_next, data, m_owner->sampleSize);
    sample->SetActualDataLength(m_owner->sampleSize);
    // Times follow from the index, so there are no gaps or overlaps: at 100 ms a sample, sample 5
    // runs from 5000000 to 6000000, which is 500 to 600 ms. The subtitle tests rely on this to
    // pick a frame by its time.
    REFERENCE_TIME start = m_next * m_owner->duration, stop = start + m_owner->duration;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++m_next;
    return S_OK;
}

// Keeps a copy of every sample that reaches it, without waiting for a clock.
class TestSink final : public RendererBase {
public:
    // With the clock wait off, samples are taken as soon as they arrive, so a run takes only as
    // long as the filters need. The pin name "In" is the one Graph::Chain looks up.
    explicit TestSink(GUID major) : RendererBase(CLSID_TestSink, u"In"), m_major(major) { m_waitForClock = false; }
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
        // Only the major type is compared, so the sink takes whatever audio or video format the
        // filter in the middle puts out, and the tests judge the bytes themselves.
        return pmt && IsEqualGUID(pmt->majortype, m_major) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Samples arrive while the graph streams, and the test asks for them through Samples(), so
        // both sides take the lock. The bytes are copied because the sample's buffer goes back to
        // its allocator for reuse.
        std::lock_guard<std::mutex> lock(m_lock);
        samples.emplace_back(data, data + sample->GetActualDataLength());
        return S_OK;
    }
    // Returns a copy, which stays valid after the sink and the graph are gone; FramesShowing
    // depends on that.
    std::vector<std::vector<BYTE>> Samples() {
        std::lock_guard<std::mutex> lock(m_lock);
        return samples;
    }

private:
    GUID m_major;
    std::mutex m_lock;
    std::vector<std::vector<BYTE>> samples;
};

// Byte i of sample n is (31n + 7i) modulo 256. Sample 2 starts with 62, and its byte 3 is 62 + 21
// = 83. As 31 is odd, the first 256 samples all start with different bytes, so a lost, repeated or
// swapped sample shows up in a comparison.
void AudioPattern(int n, BYTE* data, long size) {
    for (long i = 0; i < size; ++i) data[i] = static_cast<BYTE>((n * 31 + i * 7) & 0xFF);
}

// One I420 frame of 320 x 240: 76800 luma bytes of 16, then 38400 chroma bytes of the neutral 128.
// The dark luma leaves room for the cue test, which counts anything above 128 as drawn text. The
// size is fixed here, so `size` must be that of such a frame.
void GreyFrame(int, BYTE* data, long size) {
    const long luma = 320 * 240;
    std::memset(data, 16, static_cast<size_t>(luma));
    std::memset(data + luma, 128, static_cast<size_t>(size - luma));
}

// COM and a filter graph for the length of a test. Declare it before any filter pointers: locals
// are destroyed in reverse order, so those references go before CoUninitialize runs.
struct Graph {
    CComPtr<IGraphBuilder> builder;
    Graph() {
        CoInitialize(nullptr);
        // Must come before Create is called, because the in-house filters are made by class id.
        RegisterZorbelFilters();
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         reinterpret_cast<void**>(&builder));
        // No clock: the test runs as fast as the samples go.
        CComQIPtr<IMediaFilter> mediaFilter(builder);
        if (mediaFilter) mediaFilter->SetSyncSource(nullptr);
    }
    // The order matters: streaming stops first, then the graph is released, then COM is closed.
    // The builder is cleared by hand because members are destroyed only after this body, which
    // would be after CoUninitialize.
    ~Graph() {
        if (CComQIPtr<IMediaControl> control{builder}) control->Stop();
        builder = nullptr;
        CoUninitialize();
    }
    // Adds the three filters and connects source to middle to sink, returning the first failure
    // and skipping the steps after it. The middle's input is connected before its output, so its
    // input type is settled when the output is negotiated. ConnectDirect adds no converters, so
    // the filter under test is the only one between the two ends.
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
        // Gives -1 when the graph lacks an interface or will not run. After ten seconds without an
        // end, the code is 0 instead of EC_COMPLETE, so a stuck graph fails the test and does not
        // hang it.
        CComQIPtr<IMediaControl> control(builder);
        CComQIPtr<IMediaEvent> events(builder);
        if (!control || !events || FAILED(control->Run())) return -1;
        LONG code = 0;
        events->WaitForCompletion(10000, &code);
        // Stopped before returning, so no more samples or callbacks arrive while the caller looks
        // at the results.
        control->Stop();
        return code;
    }
};

// Returns a null pointer when the class cannot be created; callers check the pointer, not an
// HRESULT.
CComPtr<IBaseFilter> Create(REFCLSID clsid) {
    CComPtr<IBaseFilter> filter;
    CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    return filter;
}

// What the tap callback saw. The count is atomic and kept apart from `seen`, so it still tells the
// number of calls when RecordSample clears the list.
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
    // A non-zero word empties the list, so the later comparison with the expected samples fails
    // without an assertion inside the callback.
    if (word1 != 0 || word2 != 0) log->seen.clear();  // the two words are always 0
    ++log->calls;
    return 0;
}

// Binary mode writes the bytes as given, which the UTF-16 and CP949 files need. The temporary
// stream is closed at the end of its statement, so the file is complete before the path is
// returned. A second call with the same name replaces the file.
std::string WriteSami(const std::string& name, const std::string& body) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << body;
    return path;
}

// Widens byte by byte, which is right for ASCII only. It is used for paths, so the temporary
// directory's path must be ASCII too.
std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// What reaches a sink of `count` grey 320 x 240 frames of 100 ms each that pass the subtitle
// filter showing the file; empty when the graph cannot be built or run.
std::vector<std::vector<BYTE>> FramesShowing(const std::string& path, int count) {
    Graph graph;
    const long kFrame = 320 * 240 * 3 / 2;
    // The raw pointers give access to the test classes' own members, while the CComPtrs beside
    // them hold the references. kFrame is 115200 bytes, the size GreyFrame expects.
    auto* source = new TestSource(MakeVideoType(MEDIASUBTYPE_I420, 320, 240, 1000000), kFrame, count, 1000000, GreyFrame);
    CComPtr<IBaseFilter> sourceRef(source);
    auto* sink = new TestSink(MEDIATYPE_Video);
    CComPtr<IBaseFilter> sinkRef(sink);
    CComPtr<IBaseFilter> filter = Create(CLSID_ZorbelSubTitleFilter);
    if (!filter || FAILED(graph.Chain(sourceRef, filter, sinkRef))) return {};
    CComPtr<ISubTitleCtrl> control;
    filter->QueryInterface(IID_ISubTitleCtrl, reinterpret_cast<void**>(&control));
    // The file is set after the filter is connected and before the graph runs, so the first frame
    // already has its cue.
    if (!control || FAILED(control->SetSubtitleFile(Utf16(path).c_str()))) return {};
    if (graph.RunToEnd() != EC_COMPLETE) return {};
    return sink->Samples();
}

}  // namespace

// Forty samples of 19200 bytes, 4 seconds in all. The expected bytes are built again from
// AudioPattern and compared both with what the callback saw and with what reached the sink, so
// order, content and number are checked at both places.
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
    // Set before the graph runs; otherwise the first samples could pass unseen. The log has to
    // outlive the streaming, which RunToEnd stops before it returns.
    ASSERT_EQ(S_OK, control->SetCallback(RecordSample, &log));
    EXPECT_EQ(EC_COMPLETE, graph.RunToEnd());

    std::vector<std::vector<BYTE>> expected(kSamples, std::vector<BYTE>(static_cast<size_t>(kBytes)));
    for (int n = 0; n < kSamples; ++n) AudioPattern(n, expected[static_cast<size_t>(n)].data(), kBytes);
    EXPECT_EQ(kSamples, log.calls.load());
    EXPECT_EQ(expected, log.seen);
    EXPECT_EQ(expected, sink->Samples());
}

// Installing a callback and then a null one must leave none, even though a context is still
// passed. The ten samples of 10 ms each must still reach the sink, so removing the callback does
// not block the stream.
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
    // The source offers nothing but I420 video, so the audio filter has no other type to fall back
    // on, and a direct connection cannot bring in a converter.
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
    // There is no Graph here, so the test opens COM and registers the filters itself.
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
    // The list starts zeroed. Each of its strings is a separate COM allocation that passes to the
    // caller, hence the three CoTaskMemFree calls per entry below.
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
    // With two entries the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(S_OK, control->SelectEntry(1));
    EXPECT_EQ(E_INVALIDARG, control->SelectEntry(2));

    SUBTITLE_ENTRY_LIST missing{};
    // A file that cannot be opened must leave the count at 0, so a caller that walks the list
    // finds no entries to read or free.
    EXPECT_TRUE(FAILED(control->LoadSubtitle(u"/nonexistent/dir/x.smi", &missing)));
    EXPECT_EQ(0, missing.count);
    EXPECT_EQ(E_POINTER, control->SetStyle(nullptr));
    // Both references are dropped by hand, because the locals would otherwise release the filter
    // only after CoUninitialize.
    filter = nullptr;
    control = nullptr;
    CoUninitialize();
}

TEST(SubTitleFilterTest, DrawsTheCueOnFramesAtItsTimeOnly) {
    // Frames of 100 ms; the cue shows from 0 to 1000 ms.
    std::string path = WriteSami("cue.smi", "<SAMI><BODY><SYNC Start=0><P>Hello World<SYNC Start=1000><P>&nbsp;"
                                            "</BODY></SAMI>");
    auto frames = FramesShowing(path, 15);
    ASSERT_EQ(15u, frames.size());
    // Counts luma bytes above 128 in rows 120 to 239. I420 starts with the luma plane, 320 bytes a
    // row, so pixel (x, y) is at y * 320 + x. The background is 16 and never counts.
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

namespace {

// The bytes of UTF-8 text in one of the encodings SAMI files come in (UTF-16 with its mark).
enum class Encoding { Utf8, Utf8Bom, Utf16LE, Cp949 };

const char* EncodingName(Encoding e) {
    switch (e) {
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf8Bom: return "UTF-8 with BOM";
    case Encoding::Utf16LE: return "UTF-16LE";
    case Encoding::Cp949: return "CP949";
    }
    return "?";
}

// Returns an empty string when the conversion is unknown or the text does not fit the target
// encoding. Four output bytes per input byte are ample: ASCII grows to two bytes in UTF-16, and
// CP949 uses at most two bytes a character.
std::string Iconv(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - outLeft);
    return out;
}

std::string Encode(const std::string& utf8, Encoding e) {
    switch (e) {
    case Encoding::Utf8: return utf8;
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + utf8;
    // The byte order mark is added by hand, because iconv writes none when the byte order is named
    // in the target.
    case Encoding::Utf16LE: return "\xFF\xFE" + Iconv(utf8, "UTF-16LE");
    case Encoding::Cp949: return Iconv(utf8, "CP949");
    }
    return {};
}

// The frame at 500 ms of a run of grey frames through the subtitle filter showing the file.
std::vector<BYTE> FrameShowing(const std::string& path) {
    // Eight frames cover 0 to 800 ms, enough to reach index 5. Any other number gives an empty
    // frame, which no reference frame equals.
    auto frames = FramesShowing(path, 8);
    return frames.size() == 8 ? frames[5] : std::vector<BYTE>();
}

const char kEnglish[] = "Hello there";
const char kKorean[] = "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94";  // 안녕하세요

// What a file that has only this text, without classes, shows.
std::vector<BYTE> ReferenceFrame(const std::string& utf8Text) {
    // The text is drawn by the same filter, so a test can compare whole frames byte for byte
    // without knowing fonts or positions. The cue lasts until 5000 ms, far beyond the eight frames
    // rendered.
    return FrameShowing(WriteSami("reference.smi", "<SAMI><BODY><SYNC Start=0><P>" + utf8Text +
                                                       "<SYNC Start=5000><P>&nbsp;</BODY></SAMI>"));
}

// A SAMI file of two classes, English (ENCC) and Korean (KRCC), declared in the order given, with
// cues in the classes named.
std::string TwoClassSami(bool bEnglishFirst, bool bEnglishCue, bool bKoreanCue) {
    const std::string en = ".ENCC { Name: English; lang: en-US; }\n";
    const std::string ko = ".KRCC { Name: Korean; lang: ko-KR; }\n";
    std::string text = "<SAMI><HEAD><STYLE TYPE=\"text/css\"><!--\nP { margin-left: 8pt; }\n" +
                       (bEnglishFirst ? en + ko : ko + en) + "--></STYLE></HEAD><BODY>\n";
    if (bEnglishCue) text += std::string("<SYNC Start=0><P Class=ENCC>") + kEnglish + "\n";
    if (bKoreanCue) text += std::string("<SYNC Start=0><P Class=KRCC>") + kKorean + "\n";
    // Both classes get a closing &nbsp; even when they have no cue. A class holding only that
    // blank must count as empty: with English first and only a Korean cue, class 0 has just its
    // &nbsp;, and class 1 has to show.
    text += "<SYNC Start=5000><P Class=ENCC>&nbsp;\n<SYNC Start=5000><P Class=KRCC>&nbsp;\n</BODY></SAMI>\n";
    return text;
}

}  // namespace

// Whatever order the classes are declared in and whatever the encoding, a file shows the cues of
// the first declared class that has any: a file whose cues are all in its second class shows them.
TEST(SubTitleFilterTest, TheFirstDeclaredClassWithCuesShows) {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "C", 1);
    // The locale is set to C above so that no language preference decides which class shows; only
    // the order of declaration and the presence of cues are left.
    const std::vector<BYTE> english = ReferenceFrame(kEnglish);
    const std::vector<BYTE> korean = ReferenceFrame(kKorean);
    std::vector<BYTE> blank(320 * 240 * 3 / 2);
    GreyFrame(0, blank.data(), static_cast<long>(blank.size()));
    // The references must differ from the blank frame and from each other. If a font lacked the
    // glyphs or nothing was drawn, equal frames would let the rows below pass without proving
    // anything.
    ASSERT_EQ(blank.size(), english.size());
    ASSERT_NE(blank, english);
    ASSERT_NE(blank, korean);
    ASSERT_NE(english, korean);

    struct Row {
        bool bEnglishFirst;
        bool bEnglishCue, bKoreanCue;
        const std::vector<BYTE>* shown;
        int shownClass;
    } rows[] = {
        {true, false, true, &korean, 1},  {true, true, false, &english, 0},  {true, true, true, &english, 0},
        {false, true, false, &english, 1}, {false, false, true, &korean, 0}, {false, true, true, &korean, 0},
    };
    // Each of the six rows runs in each of the four encodings, 24 graphs in all. The references
    // come from plain UTF-8 files, so a wrongly detected encoding shows as a different frame.
    for (Encoding e : {Encoding::Utf8, Encoding::Cp949, Encoding::Utf16LE, Encoding::Utf8Bom}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(EncodingName(e)) + (r.bEnglishFirst ? ", English first" : ", Korean first") +
                         (r.bEnglishCue ? ", English cue" : "") + (r.bKoreanCue ? ", Korean cue" : ""));
            const std::string bytes = Encode(TwoClassSami(r.bEnglishFirst, r.bEnglishCue, r.bKoreanCue), e);
            ASSERT_FALSE(bytes.empty());
            const std::vector<BYTE> frame = FrameShowing(WriteSami("two-class.smi", bytes));
            // Compared inside EXPECT_TRUE so that a failure names the picture seen and does not
            // print two frames of 115200 bytes.
            EXPECT_TRUE(frame == *r.shown) << "the frame is " << (frame == blank ? "blank" : frame == english ? "English"
                                                                                  : frame == korean ? "Korean" : "other");
        }
    }
}

// The class asked for by index and the one the filter falls back to: an empty class gives way to
// one with cues in the user's language, then to the first with cues; the class interface shows
// exactly the class asked for.
TEST(SubTitleFilterTest, AnEmptyClassGivesWayToOneInTheUsersLanguage) {
    CoInitialize(nullptr);
    RegisterZorbelFilters();
    // Indexes follow the declarations: ENCC 0, JPCC 1, KRCC 2, TWCC 3, CNCC 4. ENCC has no cue of
    // its own, and the last cue names no class; the rows expect that cue not to make class 0 count
    // as filled.
    const std::string path = WriteSami(
        "three-class.smi",
        "<SAMI><HEAD><STYLE>.ENCC{Name:English;lang:en-US}.JPCC{Name:Japanese;lang:ja-JP}"
        ".KRCC{Name:Korean;lang:ko-KR}.TWCC{Name:Taiwan;lang:zh-TW}.CNCC{Name:China;lang:zh-CN}</STYLE></HEAD><BODY>"
        "<SYNC Start=0><P Class=JPCC>ja<SYNC Start=0><P Class=KRCC>ko<SYNC Start=0><P Class=TWCC>tw"
        "<SYNC Start=0><P Class=CNCC>cn<SYNC Start=0><P>all</BODY></SAMI>");
    // Environment and the class expected in place of the empty one. Codeset and modifier suffixes
    // are ignored, zh_HK takes the zh-TW class, and LC_ALL wins over LANG: ko_KR over ja_JP gives
    // 2, not 1. en_US matches only the empty class, so it falls to 1, the first with cues, as C
    // and German do.
    struct Row {
        const char* lcAll;
        const char* lang;
        int shown;
    } rows[] = {
        {nullptr, "ko_KR.UTF-8", 2}, {nullptr, "ko", 2},         {nullptr, "zh_CN.GB18030", 4},
        {nullptr, "zh_TW.Big5", 3},  {nullptr, "zh_HK.UTF-8", 3}, {nullptr, "en_US.UTF-8", 1},
        {nullptr, "C", 1},           {nullptr, "", 1},            {"ko_KR.UTF-8", "ja_JP.UTF-8", 2},
        {nullptr, "ja_JP.eucJP", 1}, {nullptr, "de_DE@euro", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("LC_ALL=") + (r.lcAll ? r.lcAll : "(unset)") + " LANG=" + r.lang);
        if (r.lcAll)
            ::setenv("LC_ALL", r.lcAll, 1);
        else
            ::unsetenv("LC_ALL");
        ::setenv("LANG", r.lang, 1);
        // A new filter for each row, made after the environment is set. The pointers are local to
        // the loop body, so they are released before CoUninitialize.
        CComPtr<IBaseFilter> filter = Create(CLSID_ZorbelSubTitleFilter);
        CComPtr<ISubTitleCtrl> control;
        CComPtr<ISubTitleClasses> classes;
        ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISubTitleCtrl, reinterpret_cast<void**>(&control)));
        ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISubTitleClasses, reinterpret_cast<void**>(&classes)));
        // Starts at -2, a value the filter is not expected to report, so that the -1 checked below
        // must have been written by the call.
        int shown = -2;
        EXPECT_EQ(S_OK, classes->GetShownClass(&shown));
        EXPECT_EQ(-1, shown) << "without a document";
        ASSERT_EQ(S_OK, control->SetSubtitleFile(Utf16(path).c_str()));
        EXPECT_EQ(S_OK, classes->GetShownClass(&shown));
        EXPECT_EQ(r.shown, shown);
        // Asked by entry: a class with cues shows as asked, the empty one gives way again.
        EXPECT_EQ(S_OK, control->SelectEntry(3));
        classes->GetShownClass(&shown);
        EXPECT_EQ(3, shown);
        EXPECT_EQ(S_OK, control->SelectEntry(0));
        classes->GetShownClass(&shown);
        EXPECT_EQ(r.shown, shown);
        // Asked through the class interface: exactly that class, empty or not.
        EXPECT_EQ(S_OK, classes->ShowClass(0));
        classes->GetShownClass(&shown);
        EXPECT_EQ(0, shown);
        // Five classes make 0 to 4 valid. A refused index must leave the earlier choice standing,
        // so class 0 is still the one shown.
        EXPECT_EQ(E_INVALIDARG, classes->ShowClass(5));
        EXPECT_EQ(E_INVALIDARG, classes->ShowClass(-1));
        classes->GetShownClass(&shown);
        EXPECT_EQ(0, shown);
        int count = 0;
        EXPECT_EQ(S_OK, classes->GetClassCount(&count));
        EXPECT_EQ(5, count);
        // Both strings are allocated for the caller, who frees them with CoTaskMemFree.
        LPWSTR name = nullptr, lang = nullptr;
        ASSERT_EQ(S_OK, classes->GetClassEntry(3, &name, &lang));
        EXPECT_EQ(u"Taiwan", std::u16string(name));
        EXPECT_EQ(u"zh-TW", std::u16string(lang));
        CoTaskMemFree(name);
        CoTaskMemFree(lang);
        // `name` still holds the freed address here, so the check that follows shows that a failed
        // call clears the pointer and a caller cannot free it twice.
        EXPECT_EQ(E_INVALIDARG, classes->GetClassEntry(5, &name, &lang));
        EXPECT_EQ(nullptr, name);
        EXPECT_EQ(E_POINTER, classes->GetClassEntry(0, nullptr, &lang));
    }
    ::unsetenv("LC_ALL");
    ::setenv("LANG", "C", 1);
    CoUninitialize();
}
