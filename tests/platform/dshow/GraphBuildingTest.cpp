// Building graphs: names, membership, direct and intelligent connection, rendering.
#include "GraphTestSupport.h"

namespace zp::dshow::test {
namespace {

// Drives the filter graph through its COM interfaces and checks what comes of it: which filters it
// holds, which pins are joined and with what media type. The usual path is to generate a
// one-second clip, open it with AddSource, add a TestSink and then connect, render or remove. The
// sink's accept function steers the outcome, since a sink that refuses the source's types forces
// either a converter or a failure. Loops that need an empty graph for each case call TearDown and
// SetUp themselves.
zp::test::ClipSpec ShortClip() {
    zp::test::ClipSpec s;
    s.seconds = 1.0;
    return s;
}

// Tests the major type alone, so the subtype that gets connected is the first video type offered
// to the sink.
TestSink::Accept AnyVideo() {
    return [](const AM_MEDIA_TYPE& mt) { return IsEqualGUID(mt.majortype, MEDIATYPE_Video); };
}

// Adds nothing to GraphTest; the separate name gives these tests a suite of their own.
class GraphBuildingTest : public GraphTest {};

TEST_F(GraphBuildingTest, DuplicateNamesGetANumber) {
    struct Case {
        const char16_t* asked;
        HRESULT result;
        const char16_t* given;
    };
    // The rows share one graph and depend on their order: the second "Sink" becomes "Sink 0001"
    // because the first holds the plain name, and the third becomes "Sink 0002".
    const Case cases[] = {
        {u"Sink", S_OK, u"Sink"},
        {u"Sink", VFW_S_DUPLICATE_NAME, u"Sink 0001"},
        {u"Sink", VFW_S_DUPLICATE_NAME, u"Sink 0002"},
        {u"Other", S_OK, u"Other"},
    };
    // Keeps a reference to each sink for the whole test, so that sinks[0] can be offered to the
    // graph again at the end.
    std::vector<CComPtr<TestSink>> sinks;
    for (const Case& c : cases) {
        sinks.push_back(MakeSink(CLSID_TestVideoSink, AnyVideo()));
        EXPECT_EQ(m_graph->AddFilter(sinks.back(), c.asked), c.result);
        FILTER_INFO info{};
        ASSERT_EQ(sinks.back()->QueryFilterInfo(&info), S_OK);
        EXPECT_EQ(std::u16string(info.achName), std::u16string(c.given));
        EXPECT_TRUE(info.pGraph != nullptr);
        // QueryFilterInfo hands out pGraph with a reference of its own, which the caller has to
        // release or the graph would outlive the test.
        if (info.pGraph) info.pGraph->Release();
        CComPtr<IBaseFilter> found;
        ASSERT_EQ(m_graph->FindFilterByName(c.given, &found), S_OK);
        EXPECT_EQ(found.p, static_cast<IBaseFilter*>(sinks.back().p));
    }
    EXPECT_EQ(FiltersOf(m_graph).size(), std::size(cases));
    CComPtr<IBaseFilter> none;
    EXPECT_EQ(m_graph->FindFilterByName(u"Missing", &none), VFW_E_NOT_FOUND);
    // Here the filter is the duplicate, not the name: "Again" is free, yet a filter already in the
    // graph is refused.
    EXPECT_EQ(m_graph->AddFilter(sinks[0], u"Again"), VFW_E_DUPLICATE_NAME);
}

TEST_F(GraphBuildingTest, NullArgumentsAreRefused) {
    EXPECT_EQ(m_graph->AddFilter(nullptr, u"x"), E_POINTER);
    EXPECT_EQ(m_graph->RemoveFilter(nullptr), E_POINTER);
    EXPECT_EQ(m_graph->EnumFilters(nullptr), E_POINTER);
    EXPECT_EQ(m_graph->FindFilterByName(u"x", nullptr), E_POINTER);
    EXPECT_EQ(m_graph->ConnectDirect(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(m_graph->Connect(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(m_graph->Render(nullptr), E_POINTER);
    EXPECT_EQ(m_graph->RenderFile(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(m_graph->Disconnect(nullptr), E_POINTER);
    CComQIPtr<IMediaSeeking> seeking(m_graph.p);
    ASSERT_TRUE(seeking);
    EXPECT_EQ(seeking->GetCurrentPosition(nullptr), E_POINTER);
    EXPECT_EQ(seeking->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_POINTER);
    // Zero and negative rates are bad values rather than missing pointers, hence the different
    // code.
    EXPECT_EQ(seeking->SetRate(0.0), E_INVALIDARG);
    EXPECT_EQ(seeking->SetRate(-1.0), E_INVALIDARG);
    CComQIPtr<IMediaEventEx> events(m_graph.p);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->GetEvent(nullptr, nullptr, nullptr, 0), E_POINTER);
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // A timeout of 0 only polls, so the call returns at once instead of waiting for an event.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);  // empty queue
    EXPECT_EQ(events->SetNotifyWindow(OAHWND(0x7fff1234), 0x8000, 0), E_INVALIDARG);  // not a window
}

TEST_F(GraphBuildingTest, ConnectDirectRefusesAnIncompatibleType) {
    std::string clip = zp::test::MediaClip(ShortClip());
    ASSERT_FALSE(clip.empty());
    CComPtr<IBaseFilter> source = AddSource(clip);
    ASSERT_TRUE(source);
    // A sink that takes only packed YUV, which the source does not offer.
    auto sink = MakeSink(CLSID_TestVideoSink, [](const AM_MEDIA_TYPE& mt) { return IsVideoOf(mt, MEDIASUBTYPE_YUY2); });
    ASSERT_EQ(m_graph->AddFilter(sink, u"Sink"), S_OK);
    CComPtr<IPin> out = SourcePin(source, MEDIATYPE_Video);
    CComPtr<IPin> in = PinOf(sink, PINDIR_INPUT);
    ASSERT_TRUE(out && in);
    // With no type given, the source's own types are tried and the sink turns them all down, which
    // is reported as having no acceptable types. The explicit type further down is a single
    // refusal and has its own code.
    EXPECT_EQ(m_graph->ConnectDirect(out, in, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    // An explicit type the sink does not take.
    MediaType audio = MakePcmType(48000, 2);
    EXPECT_EQ(m_graph->ConnectDirect(out, in, &audio), VFW_E_TYPE_NOT_ACCEPTED);
    CComPtr<IPin> peer;
    // A failed attempt must leave both pins free; a half-made connection on either side would show
    // up here.
    EXPECT_EQ(out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    // Wrong directions.
    EXPECT_EQ(m_graph->ConnectDirect(in, out, nullptr), VFW_E_INVALID_DIRECTION);
    // No converter was put in.
    EXPECT_EQ(FiltersOf(m_graph).size(), 2u);
}

TEST_F(GraphBuildingTest, ConnectDirectUsesTheSourceTypesInOrder) {
    std::string clip = zp::test::MediaClip(ShortClip());
    ASSERT_FALSE(clip.empty());
    CComPtr<IBaseFilter> source = AddSource(clip);
    ASSERT_TRUE(source);
    auto sink = MakeSink(CLSID_TestVideoSink, AnyVideo());
    ASSERT_EQ(m_graph->AddFilter(sink, u"Sink"), S_OK);
    CComPtr<IPin> out = SourcePin(source, MEDIATYPE_Video);
    ASSERT_EQ(m_graph->ConnectDirect(out, PinOf(sink, PINDIR_INPUT), nullptr), S_OK);
    MediaType mt = sink->Connected();
    EXPECT_TRUE(IsVideoOf(mt, MEDIASUBTYPE_YV12)) << "planar YUV comes first";
    const auto* vih = mt.Format<VIDEOINFOHEADER>();
    ASSERT_NE(vih, nullptr);
    // ShortClip sets only the length, so 160 by 120 is the size ClipSpec has by default.
    EXPECT_EQ(vih->bmiHeader.biWidth, 160);
    EXPECT_EQ(vih->bmiHeader.biHeight, 120);
    // The unit is 100 ns: 400000 of them are 40 ms, or 25 frames a second.
    EXPECT_EQ(vih->AvgTimePerFrame, 400000);
    // The pins are still joined from the call above, and a second attempt is refused rather than
    // replacing that connection.
    EXPECT_EQ(m_graph->ConnectDirect(out, PinOf(sink, PINDIR_INPUT), nullptr), VFW_E_ALREADY_CONNECTED);
}

TEST_F(GraphBuildingTest, ConnectInsertsAConverter) {
    struct Case {
        const char* what;
        GUID major;
        TestSink::Accept accept;
        CLSID converter;
    };
    const Case cases[] = {
        {"video to packed YUV", MEDIATYPE_Video,
         [](const AM_MEDIA_TYPE& mt) { return IsVideoOf(mt, MEDIASUBTYPE_YUY2); }, CLSID_Colour},
        {"audio to 44.1 kHz", MEDIATYPE_Audio, [](const AM_MEDIA_TYPE& mt) { return IsPcm(mt, 44100, 2); },
         CLSID_ACMWrapper},
    };
    std::string clip = zp::test::MediaClip(ShortClip());
    ASSERT_FALSE(clip.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once before the body. Starting over gives each case
        // an empty graph, so the converter counted below belongs to this case.
        TearDown();
        SetUp();
        CComPtr<IBaseFilter> source = AddSource(clip);
        ASSERT_TRUE(source);
        // The audio case uses the same class ID; the accept function from the row makes it a sink
        // for sound.
        auto sink = MakeSink(CLSID_TestVideoSink, c.accept);
        ASSERT_EQ(m_graph->AddFilter(sink, u"Sink"), S_OK);
        CComPtr<IPin> out = SourcePin(source, c.major);
        CComPtr<IPin> in = PinOf(sink, PINDIR_INPUT);
        ASSERT_TRUE(out && in);
        EXPECT_EQ(m_graph->Connect(out, in), S_OK);
        EXPECT_EQ(CountOfClass(m_graph, c.converter), 1);
        EXPECT_TRUE(c.accept(sink->Connected()));
        // The converter sits between the two pins.
        CComPtr<IPin> peer;
        // Walks back from the sink's pin to the filter that feeds it. A direct connection would
        // lead to the source, so finding the converter's class proves that it sits in between.
        ASSERT_EQ(in->ConnectedTo(&peer), S_OK);
        PIN_INFO info{};
        // The returned pFilter carries a reference, released below once the class ID has been
        // read.
        ASSERT_EQ(peer->QueryPinInfo(&info), S_OK);
        CLSID cls{};
        info.pFilter->GetClassID(&cls);
        info.pFilter->Release();
        EXPECT_TRUE(IsEqualGUID(cls, c.converter));
    }
}

TEST_F(GraphBuildingTest, ConnectFailsWhenNoConverterIsRegistered) {
    // The class registration lies outside the graph and is not undone by removing filters, so the
    // entry is kept in order to restore it at the end.
    std::optional<com::ClassEntry> saved = com::UnregisterClassFactory(CLSID_Colour);
    ASSERT_TRUE(saved.has_value());
    std::string clip = zp::test::MediaClip(ShortClip());
    CComPtr<IBaseFilter> source = AddSource(clip);
    auto sink = MakeSink(CLSID_TestVideoSink, [](const AM_MEDIA_TYPE& mt) { return IsVideoOf(mt, MEDIASUBTYPE_YUY2); });
    ASSERT_EQ(m_graph->AddFilter(sink, u"Sink"), S_OK);
    // The sink takes only YUY2, which the source does not offer, so without the colour converter
    // Connect has no way to join the two.
    EXPECT_EQ(m_graph->Connect(SourcePin(source, MEDIATYPE_Video), PinOf(sink, PINDIR_INPUT)), VFW_E_CANNOT_CONNECT);
    EXPECT_EQ(FiltersOf(m_graph).size(), 2u) << "filters tried on the way are taken out again";
    // Tests that expect CLSID_Colour to be put into a graph depend on this entry being back.
    com::RegisterClassEntry(std::move(*saved));
}

TEST_F(GraphBuildingTest, RemoveFilterDisconnectsAndDisconnectTakesOnePin) {
    std::string clip = zp::test::MediaClip(ShortClip());
    CComPtr<IBaseFilter> source = AddSource(clip);
    auto sink = MakeSink(CLSID_TestVideoSink, AnyVideo());
    ASSERT_EQ(m_graph->AddFilter(sink, u"Sink"), S_OK);
    CComPtr<IPin> out = SourcePin(source, MEDIATYPE_Video);
    CComPtr<IPin> in = PinOf(sink, PINDIR_INPUT);
    ASSERT_EQ(m_graph->ConnectDirect(out, in, nullptr), S_OK);

    // Disconnect acts on the one pin it is given, as on the system.
    EXPECT_EQ(m_graph->Disconnect(out), S_OK);
    CComPtr<IPin> peer;
    EXPECT_EQ(out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    // The sink's pin still names its peer, so the two sides disagree until it is disconnected as
    // well; undoing a connection takes two calls.
    EXPECT_EQ(in->ConnectedTo(&peer), S_OK);
    // Drops the reference from the last query, so that peer is empty before its address is passed
    // on again.
    peer = nullptr;
    EXPECT_EQ(m_graph->Disconnect(in), S_OK);
    EXPECT_EQ(m_graph->Disconnect(in), S_FALSE);  // nothing left to break

    // With both sides free the same pins can be joined anew. This time a single RemoveFilter frees
    // both, unlike Disconnect.
    ASSERT_EQ(m_graph->ConnectDirect(out, in, nullptr), S_OK);
    EXPECT_EQ(m_graph->RemoveFilter(sink), S_OK);
    EXPECT_EQ(out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(FiltersOf(m_graph).size(), 1u);
    EXPECT_EQ(m_graph->RemoveFilter(sink), VFW_E_NOT_FOUND);
    FILTER_INFO info{};
    // The test's own reference keeps the sink alive after its removal, so it can be asked whether
    // it has let go of the graph.
    ASSERT_EQ(sink->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr);
    // A pin outside the graph cannot be connected through it.
    EXPECT_EQ(m_graph->ConnectDirect(out, in, nullptr), VFW_E_NOT_IN_GRAPH);
}

TEST_F(GraphBuildingTest, RenderFilePicksTheRegisteredRenderers) {
    // RenderFile receives nothing but a path, so registration is how it finds these sinks; the
    // test adds no filter by hand.
    RegisterSink(CLSID_TestVideoSink, u"Test Video Sink", AnyVideo());
    RegisterSink(CLSID_TestAudioSink, u"Test Audio Sink", [](const AM_MEDIA_TYPE& mt) { return IsPcm(mt); });
    std::string clip = zp::test::MediaClip(ShortClip());
    std::u16string path = Wide(clip);
    ASSERT_EQ(m_graph->RenderFile(path.c_str(), nullptr), S_OK);
    EXPECT_EQ(CountOfClass(m_graph, CLSID_TestVideoSink), 1);
    EXPECT_EQ(CountOfClass(m_graph, CLSID_TestAudioSink), 1);
    EXPECT_EQ(CountOfClass(m_graph, CLSID_Colour), 0) << "a renderer that takes the type directly needs no converter";
    CComPtr<IBaseFilter> source;
    EXPECT_EQ(m_graph->FindFilterByName(path.c_str(), &source), S_OK) << "the source is named after its file";
    // Each filter the graph added is connected.
    for (auto& f : FiltersOf(m_graph)) {
        for (auto dir : {PINDIR_INPUT, PINDIR_OUTPUT}) {
            // Pins are taken by index until PinOf gives none, so filters with any number of pins,
            // or none in one direction, are covered.
            for (int i = 0;; ++i) {
                CComPtr<IPin> pin = PinOf(f, dir, i);
                if (!pin) break;
                CComPtr<IPin> peer;
                EXPECT_EQ(pin->ConnectedTo(&peer), S_OK);
            }
        }
    }
}

TEST_F(GraphBuildingTest, RenderPutsAConverterInFrontOfARendererThatNeedsOne) {
    HideSystemRenderers();  // they would take the type directly
    RegisterSink(CLSID_TestVideoSink, u"Test RGB24 Sink",
                 [](const AM_MEDIA_TYPE& mt) { return IsVideoOf(mt, MEDIASUBTYPE_RGB24); });
    zp::test::ClipSpec spec = ShortClip();
    spec.audio = zp::test::AudioCodec::None;
    std::string clip = zp::test::MediaClip(spec);
    CComPtr<IBaseFilter> source = AddSource(clip);
    // Only the source is in the graph at this point; Render has to bring in both the converter and
    // the sink, starting from one output pin.
    ASSERT_EQ(m_graph->Render(SourcePin(source, MEDIATYPE_Video)), S_OK);
    EXPECT_EQ(CountOfClass(m_graph, CLSID_Colour), 1);
    EXPECT_EQ(CountOfClass(m_graph, CLSID_TestVideoSink), 1);
}

TEST_F(GraphBuildingTest, RenderPicksTheSystemRenderers) {
    // Both classes must be registered for the counts below to hold, so a build lacking either one
    // skips the test instead of failing it.
    if (!com::FindClass(CLSID_VideoRenderer) || !com::FindClass(CLSID_DSoundRender))
        GTEST_SKIP() << "the video and audio renderers are not registered in this build";
    std::string clip = zp::test::MediaClip(ShortClip());
    std::u16string path = Wide(clip);
    HRESULT hr = m_graph->RenderFile(path.c_str(), nullptr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(CountOfClass(m_graph, CLSID_VideoRenderer), 1);
    EXPECT_EQ(CountOfClass(m_graph, CLSID_DSoundRender), 1);
    // One video renderer alone should be chosen: neither the mixing renderer nor the overlay mixer
    // may appear beside it.
    EXPECT_EQ(CountOfClass(m_graph, CLSID_VideoMixingRenderer9), 0);
    EXPECT_EQ(CountOfClass(m_graph, CLSID_OverlayMixer), 0);
    // The audio renderer is the graph's clock, and the clip plays to its end through them.
    CComQIPtr<IMediaControl> control(m_graph.p);
    CComQIPtr<IMediaFilter> filter(m_graph.p);
    CComQIPtr<IMediaEventEx> events(m_graph.p);
    ASSERT_EQ(control->Run(), S_OK);
    CComPtr<IReferenceClock> clock;
    // The test sets no clock itself, so whatever is returned here after Run is the graph's own
    // choice.
    ASSERT_EQ(filter->GetSyncSource(&clock), S_OK);
    for (auto& f : FiltersOf(m_graph)) {
        CLSID c{};
        f->GetClassID(&c);
        if (!IsEqualGUID(c, CLSID_DSoundRender)) continue;
        CComPtr<IReferenceClock> own;
        // Compares the clock interface of the audio renderer by pointer, so another clock object
        // fails even if it tells the same time.
        ASSERT_EQ(f->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&own)), S_OK);
        EXPECT_EQ(own.p, clock.p);
    }
    LONG code = 0;
    // The clip lasts one second, so 5000 ms leaves room for a slow start. The code is checked as
    // well because an abort also ends the wait, with a different event.
    EXPECT_EQ(events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
}

TEST_F(GraphBuildingTest, WithoutAnAudioRendererTheSystemClockRuns) {
    RegisterSink(CLSID_TestVideoSink, u"Test Video Sink", AnyVideo());
    zp::test::ClipSpec spec = ShortClip();
    // Without an audio stream no audio renderer joins the graph, so none can supply the clock.
    spec.audio = zp::test::AudioCodec::None;
    std::u16string path = Wide(zp::test::MediaClip(spec));
    ASSERT_EQ(m_graph->RenderFile(path.c_str(), nullptr), S_OK);
    CComQIPtr<IMediaControl> control(m_graph.p);
    CComQIPtr<IMediaFilter> filter(m_graph.p);
    // Pausing is enough for the graph to have a clock; this test never runs it.
    ASSERT_EQ(control->Pause(), S_OK);
    CComPtr<IReferenceClock> clock;
    ASSERT_EQ(filter->GetSyncSource(&clock), S_OK);
    ASSERT_TRUE(clock);
    REFERENCE_TIME a = 0, b = 0;
    clock->GetTime(&a);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    clock->GetTime(&b);
    // Times are in 100 ns units, so 50 ms is 500000. The tolerance of 300000 accepts 20 to 80 ms,
    // since a sleep may overshoot on a busy machine.
    EXPECT_NEAR(double(b - a), 50 * 10000.0, 30 * 10000.0);
    // A clock cannot be changed while the graph is not stopped.
    EXPECT_EQ(filter->SetSyncSource(nullptr), VFW_E_NOT_STOPPED);
}

}  // namespace
}  // namespace zp::dshow::test
