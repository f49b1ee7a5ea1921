// The Video Renderer: its window under an owner, frames shown in the headless display, scaling,
// repainting, the message drain and IBasicVideo's rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <memory>

#include "TestFilters.h"
#include "TimeScale.h"
#include "VideoTestSupport.h"
#include "atlbase.h"
#include "dshow.h"
#include "zp/DisplayBackend.h"
#include "zp/dshow/SystemClock.h"

namespace zp::test {
namespace {

struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
};

// A source that delivers the same frame `count` times, 40 ms apart.
CComPtr<PushSource> FrameSource(const dshow::MediaType& mt, std::vector<BYTE> frame, int count, int buffers = 2) {
    const long size = long(frame.size());
    return Make<PushSource>(mt, size, [frame, count, size](int i, BYTE* data, long cap, REFERENCE_TIME& start,
                                                           REFERENCE_TIME& stop) -> long {
        if (i >= count || cap < size) return 0;
        std::memcpy(data, frame.data(), size_t(size));
        start = REFERENCE_TIME(i) * 400000;
        stop = start + 400000;
        return size;
    }, buffers);
}

// True when the window area at (x0, y0) shows the picture, scaled by `scale`, away from block edges.
bool Shows(HWND top, int x0, int y0, const std::vector<uint32_t>& picture, int scale, int tolerance) {
    for (int y = 0; y < kVideoHeight; ++y)
        for (int x = 0; x < kVideoWidth; ++x) {
            const int bx = x % kBlock, by = y % kBlock;
            if (bx < 2 || bx > kBlock - 3 || by < 2 || by > kBlock - 3) continue;
            const uint32_t got = SurfacePixel(top, x0 + x * scale + scale / 2, y0 + y * scale + scale / 2);
            if ((got >> 24) != 0xFF || PixelDistance(got, picture[size_t(y) * kVideoWidth + x]) > tolerance) return false;
        }
    return true;
}

class VideoRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(&m_renderer)));
        ASSERT_EQ(S_OK, m_renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_window)));
        ASSERT_EQ(S_OK, m_renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_basic)));
        ASSERT_TRUE(m_owner.Handle());
    }
    void TearDown() override {
        if (!m_chain.empty()) {
            StopChain(m_chain);
            DisconnectAll(m_chain);
        }
        if (m_window) m_window->put_Owner(0);
    }
    // Connects a source of the picture in `subtype` to the renderer and runs it.
    void Play(REFGUID subtype, int count = 3, int buffers = 2) {
        const dshow::MediaType mt = dshow::MakeVideoType(subtype, kVideoWidth, kVideoHeight, 400000);
        m_source = FrameSource(mt, ToSubtype(m_picture, kVideoWidth, kVideoHeight, subtype), count, buffers);
        CComPtr<IPin> in = PinOf(m_renderer, PINDIR_INPUT);
        ASSERT_EQ(S_OK, m_source->Output()->Connect(in, &mt));
        m_chain = {m_source, m_renderer};
        RunChain(m_chain);
    }
    // A filter graph holding the source and the renderer, connected in `mt`.
    void InGraph(CComPtr<IGraphBuilder>& graph, const dshow::MediaType& mt) {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         reinterpret_cast<void**>(&graph)));
        ASSERT_EQ(S_OK, graph->AddFilter(m_source, u"Source"));
        ASSERT_EQ(S_OK, graph->AddFilter(m_renderer, u"Renderer"));
        ASSERT_EQ(S_OK, graph->ConnectDirect(m_source->Output(), PinOf(m_renderer, PINDIR_INPUT), &mt));
    }
    void Own(int left, int top, int width, int height) {
        ASSERT_EQ(S_OK, m_window->put_Owner(reinterpret_cast<OAHWND>(m_owner.Handle())));
        ASSERT_EQ(S_OK, m_window->SetWindowPosition(left, top, width, height));
        ASSERT_EQ(S_OK, m_window->put_Visible(OATRUE));
    }

    ComScope m_com;
    OwnerWindow m_owner{200, 150};
    CComPtr<IBaseFilter> m_renderer;
    CComPtr<IVideoWindow> m_window;
    CComPtr<IBasicVideo> m_basic;
    CComPtr<PushSource> m_source;
    std::vector<IBaseFilter*> m_chain;
    std::vector<uint32_t> m_picture = ReferencePicture();
};

TEST_F(VideoRendererTest, OwnerMakesTheWindowItsChild) {
    HWND owner = m_owner.Handle();
    EXPECT_EQ(nullptr, FirstChild(owner));
    ASSERT_EQ(S_OK, m_window->put_Owner(reinterpret_cast<OAHWND>(owner)));
    HWND video = FirstChild(owner);
    ASSERT_NE(nullptr, video);
    EXPECT_EQ(owner, GetParent(video));
    EXPECT_TRUE(GetWindowLongW(video, GWL_STYLE) & WS_CHILD);
    OAHWND got = 0;
    ASSERT_EQ(S_OK, m_window->get_Owner(&got));
    EXPECT_EQ(reinterpret_cast<OAHWND>(owner), got);
    ASSERT_EQ(S_OK, m_window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    LONG style = 0;
    ASSERT_EQ(S_OK, m_window->get_WindowStyle(&style));
    EXPECT_EQ(LONG(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN), style & ~LONG(WS_VISIBLE));
    ASSERT_EQ(S_OK, m_window->SetWindowPosition(10, 20, 64, 48));
    LONG l = 0, t = 0, w = 0, h = 0;
    ASSERT_EQ(S_OK, m_window->GetWindowPosition(&l, &t, &w, &h));
    EXPECT_EQ(10, l);
    EXPECT_EQ(20, t);
    EXPECT_EQ(64, w);
    EXPECT_EQ(48, h);
    // Released by its owner, it is a window of its own again.
    ASSERT_EQ(S_OK, m_window->put_Owner(0));
    EXPECT_EQ(nullptr, FirstChild(owner));
    EXPECT_FALSE(GetWindowLongW(video, GWL_STYLE) & WS_CHILD);
}

TEST_F(VideoRendererTest, RefusesBadWindowArguments) {
    EXPECT_EQ(E_INVALIDARG, m_window->put_Owner(reinterpret_cast<OAHWND>(reinterpret_cast<HWND>(0x7FFF0))));
    EXPECT_EQ(E_INVALIDARG, m_window->put_MessageDrain(reinterpret_cast<OAHWND>(reinterpret_cast<HWND>(0x7FFF0))));
    EXPECT_EQ(E_INVALIDARG, m_window->put_WindowStyle(WS_CHILD | WS_DISABLED));
    EXPECT_EQ(E_INVALIDARG, m_window->SetWindowPosition(0, 0, -1, 10));
    EXPECT_EQ(E_INVALIDARG, m_window->put_Visible(5));
    EXPECT_EQ(E_POINTER, m_window->GetWindowPosition(nullptr, nullptr, nullptr, nullptr));
    LONG w = 0, h = 0;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_basic->GetVideoSize(&w, &h));
    // Only uncompressed video reaches the renderer.
    const dshow::MediaType audio = dshow::MakePcmType(48000, 2);
    auto source = Make<PushSource>(audio, 4096, [](int, BYTE*, long, REFERENCE_TIME&, REFERENCE_TIME&) { return 0L; });
    CComPtr<IPin> in = PinOf(m_renderer, PINDIR_INPUT);
    EXPECT_TRUE(FAILED(source->Output()->Connect(in, &audio)));
}

TEST_F(VideoRendererTest, ShowsFramePixelsInTheOwnersSurface) {
    const GUID* subtypes[] = {&MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_I420, &MEDIASUBTYPE_YV12, &MEDIASUBTYPE_NV12,
                              &MEDIASUBTYPE_YUY2};
    Own(10, 20, kVideoWidth, kVideoHeight);
    for (const GUID* subtype : subtypes) {
        SCOPED_TRACE(testing::Message() << "subtype " << std::hex << subtype->Data1);
        FillSurface(m_owner.Handle(), 0xFF000000u);
        Play(*subtype);
        // What swscale itself makes of the frame is what the window must show.
        const std::vector<uint32_t> expected =
            FromSubtype(ToSubtype(m_picture, kVideoWidth, kVideoHeight, *subtype), kVideoWidth, kVideoHeight, *subtype);
        EXPECT_TRUE(PumpUntil([&] { return Shows(m_owner.Handle(), 10, 20, expected, 1, 4); }, 3000));
        // Outside the video window the owner is untouched.
        EXPECT_EQ(0xFF000000u, SurfacePixel(m_owner.Handle(), 5, 5));
        EXPECT_EQ(0xFF000000u, SurfacePixel(m_owner.Handle(), 10 + kVideoWidth + 2, 20));
        StopChain(m_chain);
        DisconnectAll(m_chain);
        m_chain.clear();
    }
}

TEST_F(VideoRendererTest, ScalesToTheWindowAndToTheDestination) {
    Own(0, 0, kVideoWidth * 2, kVideoHeight * 2);
    Play(MEDIASUBTYPE_RGB32);
    EXPECT_TRUE(PumpUntil([&] { return Shows(m_owner.Handle(), 0, 0, m_picture, 2, 8); }, 3000));
    // A destination rectangle of its own: the picture there, the border colour around it.
    ASSERT_EQ(S_OK, m_window->put_BorderColor(LONG(RGB(0, 0, 255))));
    ASSERT_EQ(S_OK, m_basic->SetDestinationPosition(32, 24, kVideoWidth, kVideoHeight));
    EXPECT_EQ(S_FALSE, m_basic->IsUsingDefaultDestination());
    EXPECT_TRUE(PumpUntil([&] { return Shows(m_owner.Handle(), 32, 24, m_picture, 1, 8); }, 3000));
    EXPECT_EQ(0xFF0000FFu, SurfacePixel(m_owner.Handle(), 2, 2));
}

TEST_F(VideoRendererTest, PresentsEachFrameAtItsTime) {
    Own(0, 0, kVideoWidth, kVideoHeight);
    // Five solid frames, 50 ms apart, each of its own colour.
    const dshow::MediaType mt = dshow::MakeVideoType(MEDIASUBTYPE_RGB32, kVideoWidth, kVideoHeight, 500000);
    const long size = kVideoWidth * kVideoHeight * 4;
    auto colour = [](int i) { return 0xFF000000u | uint32_t(40 + 40 * i) << 16 | uint32_t(200 - 30 * i); };
    m_source = Make<PushSource>(mt, size, [colour, size](int i, BYTE* data, long cap, REFERENCE_TIME& start, REFERENCE_TIME& stop) -> long {
        if (i >= 5 || cap < size) return 0;
        std::fill_n(reinterpret_cast<uint32_t*>(data), kVideoWidth * kVideoHeight, colour(i));
        start = REFERENCE_TIME(i) * 500000;
        stop = start + 500000;
        return size;
    });
    ASSERT_EQ(S_OK, m_source->Output()->Connect(PinOf(m_renderer, PINDIR_INPUT), &mt));
    m_chain = {m_source, m_renderer};
    CComPtr<IReferenceClock> clock;
    ASSERT_EQ(S_OK, dshow::SystemClock::Create(&clock));
    const auto start = std::chrono::steady_clock::now();
    RunChain(m_chain, clock);
    auto shown = [&](int i) { return SurfacePixel(m_owner.Handle(), 30, 20) == colour(i); };
    ASSERT_TRUE(PumpUntil([&] { return shown(0) || shown(1); }, 3000));
#if defined(__SANITIZE_THREAD__)
    // Under the thread sanitizer each frame takes longer than its 50 ms to pass, so frames after
    // the first may all be late and dropped: every frame is still either drawn or counted dropped.
    CComQIPtr<IQualProp> quality(m_renderer);
    ASSERT_TRUE(quality);
    int drawn = 0, dropped = 0;
    EXPECT_TRUE(PumpUntil([&] {
        quality->get_FramesDrawn(&drawn);
        quality->get_FramesDroppedInRenderer(&dropped);
        return shown(4) || drawn + dropped == 5;
    }, static_cast<int>(3000 * zp::test::TimeScale()))) << drawn << " drawn, " << dropped << " dropped";
    (void)start;
#else
    ASSERT_TRUE(PumpUntil([&] { return shown(4); }, 3000));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(elapsed, 0.19);  // the last frame waited for its time
    EXPECT_LT(elapsed, 1.0);
#endif
}

TEST_F(VideoRendererTest, LateFramesAreDroppedAndCounted) {
    Own(0, 0, kVideoWidth, kVideoHeight);
    // Twenty frames 40 ms apart; the sixth comes 400 ms late, and those behind it until the
    // source has caught up with the clock.
    const dshow::MediaType mt = dshow::MakeVideoType(MEDIASUBTYPE_RGB32, kVideoWidth, kVideoHeight, 400000);
    const long size = kVideoWidth * kVideoHeight * 4;
    constexpr int kFrames = 20;
    auto colour = [](int i) { return 0xFF000000u | uint32_t(10 * i) << 8; };
    for (bool clocked : {false, true}) {
        SCOPED_TRACE(clocked ? "with a clock" : "without a clock");
        m_source = Make<PushSource>(mt, size, [colour, size](int i, BYTE* data, long cap, REFERENCE_TIME& start,
                                                             REFERENCE_TIME& stop) -> long {
            if (i >= kFrames || cap < size) return 0;
            if (i == 5) std::this_thread::sleep_for(std::chrono::milliseconds(400));
            std::fill_n(reinterpret_cast<uint32_t*>(data), kVideoWidth * kVideoHeight, colour(i));
            start = REFERENCE_TIME(i) * 400000;
            stop = start + 400000;
            return size;
        }, 3);
        ASSERT_EQ(S_OK, m_source->Output()->Connect(PinOf(m_renderer, PINDIR_INPUT), &mt));
        m_chain = {m_source, m_renderer};
        CComPtr<IReferenceClock> clock;
        ASSERT_EQ(S_OK, dshow::SystemClock::Create(&clock));
        RunChain(m_chain, clocked ? clock.p : nullptr);
        CComQIPtr<IQualProp> quality(m_renderer);
        ASSERT_TRUE(quality);
        int drawn = 0, dropped = 0;
        ASSERT_TRUE(PumpUntil([&] {
            quality->get_FramesDrawn(&drawn);
            quality->get_FramesDroppedInRenderer(&dropped);
            return drawn + dropped == kFrames;
        }, 5000)) << drawn << " drawn, " << dropped << " dropped";
        if (clocked) {
            // Late ones dropped, but never more than a few in a row: the picture keeps moving.
            EXPECT_GE(dropped, 4);
            EXPECT_LE(dropped, 12);
            int offset = 0, rate = 0;
            EXPECT_EQ(S_OK, quality->get_AvgSyncOffset(&offset));
            EXPECT_EQ(S_OK, quality->get_AvgFrameRate(&rate));
            EXPECT_GT(offset, 0) << "the drawn late frames were late";
            EXPECT_GT(rate, 0);
        } else {
            EXPECT_EQ(dropped, 0) << "without a clock nothing is late";
        }
        // The last frame is on screen either way.
        EXPECT_TRUE(PumpUntil([&] { return SurfacePixel(m_owner.Handle(), 30, 20) == colour(kFrames - 1); }, 3000));
        EXPECT_EQ(E_POINTER, quality->get_FramesDrawn(nullptr));
        StopChain(m_chain);
        DisconnectAll(m_chain);
        m_chain.clear();
    }
}

TEST_F(VideoRendererTest, TheGraphRunsOnceTheFirstFrameIsIn) {
    Own(0, 0, kVideoWidth, kVideoHeight);
    // The first frame takes 300 ms to come (a decoder starting); the rest come at once.
    const dshow::MediaType mt = dshow::MakeVideoType(MEDIASUBTYPE_RGB32, kVideoWidth, kVideoHeight, 400000);
    const long size = kVideoWidth * kVideoHeight * 4;
    constexpr int kFrames = 15;
    m_source = Make<PushSource>(mt, size, [size](int i, BYTE* data, long cap, REFERENCE_TIME& start,
                                                 REFERENCE_TIME& stop) -> long {
        if (i >= kFrames || cap < size) return 0;
        if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::fill_n(reinterpret_cast<uint32_t*>(data), kVideoWidth * kVideoHeight, 0xFF000000u | uint32_t(i * 15));
        start = REFERENCE_TIME(i) * 400000;
        stop = start + 400000;
        return size;
    }, 3);
    CComPtr<IGraphBuilder> graph;
    ASSERT_NO_FATAL_FAILURE(InGraph(graph, mt));
    CComQIPtr<IMediaControl> control(graph);
    CComQIPtr<IQualProp> quality(m_renderer);
    ASSERT_TRUE(control && quality);

    // The renderer's pause is complete only once that first frame is in.
    ASSERT_EQ(S_OK, control->Pause());
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, m_renderer->GetState(0, &state));
    EXPECT_EQ(State_Paused, state);
    EXPECT_EQ(S_OK, m_renderer->GetState(3000, &state));
    ASSERT_EQ(S_OK, control->Stop());

    // Run from stopped starts the clock after it, so no frame is late.
    ASSERT_EQ(S_OK, control->Run());
    int drawn = 0, dropped = 0;
    EXPECT_TRUE(PumpUntil([&] {
        quality->get_FramesDrawn(&drawn);
        quality->get_FramesDroppedInRenderer(&dropped);
        return drawn + dropped >= kFrames;
    }, static_cast<int>(5000 * zp::test::TimeScale()))) << drawn << " drawn, " << dropped << " dropped";
#if !defined(__SANITIZE_THREAD__)
    // Under the thread sanitizer every frame takes many times its time to pass, and late frames
    // are dropped as they should be: only a plain build can say none was late.
    EXPECT_EQ(dropped, 0);
#endif
    control->Stop();
    graph->RemoveFilter(m_source);
    graph->RemoveFilter(m_renderer);
}

TEST_F(VideoRendererTest, TheStillOfAPauseIsCountedOnceWhenTheGraphRuns) {
    Own(0, 0, kVideoWidth, kVideoHeight);
    constexpr int kFrames = 6;
    const dshow::MediaType mt = dshow::MakeVideoType(MEDIASUBTYPE_RGB32, kVideoWidth, kVideoHeight, 400000);
    m_source = FrameSource(mt, std::vector<BYTE>(size_t(kVideoWidth) * kVideoHeight * 4, 0x80), kFrames, 3);
    CComPtr<IGraphBuilder> graph;
    ASSERT_NO_FATAL_FAILURE(InGraph(graph, mt));
    CComQIPtr<IMediaControl> control(graph);
    CComQIPtr<IMediaEvent> events(graph);
    CComQIPtr<IQualProp> quality(m_renderer);
    ASSERT_TRUE(control && events && quality);
    // Paused, the first frame is drawn as the still picture; running, it comes again at its time.
    ASSERT_EQ(S_OK, control->Pause());
    FILTER_STATE state = State_Stopped;
    ASSERT_EQ(S_OK, m_renderer->GetState(3000, &state));
    int drawn = 0, dropped = 0;
    quality->get_FramesDrawn(&drawn);
    EXPECT_EQ(1, drawn);
    ASSERT_EQ(S_OK, control->Run());
    LONG code = 0;
    EXPECT_EQ(S_OK, events->WaitForCompletion(static_cast<LONG>(5000 * zp::test::TimeScale()), &code));
    quality->get_FramesDrawn(&drawn);
    quality->get_FramesDroppedInRenderer(&dropped);
    EXPECT_EQ(kFrames, drawn + dropped) << drawn << " drawn, " << dropped << " dropped";
    control->Stop();
    graph->RemoveFilter(m_source);
    graph->RemoveFilter(m_renderer);
}

TEST_F(VideoRendererTest, AStreamOfLateFramesEndsOnItsLastFrame) {
    Own(0, 0, kVideoWidth, kVideoHeight);
    // Eight frames 40 ms apart, each after the first delivered 200 ms after its time (a machine too
    // slow for the stream): all of them are late by more than a frame, however long the graph took
    // to start its clock after the first. Frames 1-4 are dropped, 5 is
    // drawn (never more than four dropped in a row), 6 is dropped and 7, dropped too, is the last.
    constexpr int kFrames = 8;
    const dshow::MediaType mt = dshow::MakeVideoType(MEDIASUBTYPE_RGB32, kVideoWidth, kVideoHeight, 400000);
    const long size = kVideoWidth * kVideoHeight * 4;
    auto colour = [](int i) { return 0xFF000000u | uint32_t(30 * i) << 16 | uint32_t(240 - 30 * i); };
    // With two buffers upstream the renderer keeps a copy of the dropped frame; with three, the sample.
    for (int buffers : {2, 3}) {
        SCOPED_TRACE(testing::Message() << buffers << " buffers");
        FillSurface(m_owner.Handle(), 0xFF000000u);
        auto first = std::make_shared<std::chrono::steady_clock::time_point>();
        m_source = Make<PushSource>(mt, size, [colour, size, first](int i, BYTE* data, long cap, REFERENCE_TIME& start,
                                                                    REFERENCE_TIME& stop) -> long {
            if (i >= kFrames || cap < size) return 0;
            if (i == 0) *first = std::chrono::steady_clock::now();
            else std::this_thread::sleep_until(*first + std::chrono::milliseconds(40 * i + 200));
            std::fill_n(reinterpret_cast<uint32_t*>(data), kVideoWidth * kVideoHeight, colour(i));
            start = REFERENCE_TIME(i) * 400000;
            stop = start + 400000;
            return size;
        }, buffers);
        CComPtr<IGraphBuilder> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         reinterpret_cast<void**>(&graph)));
        ASSERT_EQ(S_OK, graph->AddFilter(m_source, u"Source"));
        ASSERT_EQ(S_OK, graph->AddFilter(m_renderer, u"Renderer"));
        ASSERT_EQ(S_OK, graph->ConnectDirect(m_source->Output(), PinOf(m_renderer, PINDIR_INPUT), &mt));
        CComQIPtr<IMediaControl> control(graph);
        CComQIPtr<IMediaEvent> events(graph);
        CComQIPtr<IQualProp> quality(m_renderer);
        ASSERT_TRUE(control && events && quality);
        ASSERT_EQ(S_OK, control->Run());
        LONG code = 0;
        EXPECT_EQ(S_OK, events->WaitForCompletion(static_cast<LONG>(5000 * zp::test::TimeScale()), &code));
        EXPECT_EQ(EC_COMPLETE, code);
        // The window ends on the stream's last frame, not on the last one drawn in time.
        uint32_t seen = 0;
        EXPECT_TRUE(PumpUntil([&] { return (seen = SurfacePixel(m_owner.Handle(), 30, 20)) == colour(kFrames - 1); }, 2000))
            << std::hex << "0x" << seen << " on the window, 0x" << colour(kFrames - 1) << " was the last frame";
        // Each frame counted once; the last one drawn at the end counts as drawn.
        int drawn = 0, dropped = 0;
        EXPECT_EQ(S_OK, quality->get_FramesDrawn(&drawn));
        EXPECT_EQ(S_OK, quality->get_FramesDroppedInRenderer(&dropped));
        EXPECT_EQ(3, drawn);
        EXPECT_EQ(5, dropped);
        control->Stop();
        graph->RemoveFilter(m_source);
        graph->RemoveFilter(m_renderer);
    }
}

TEST_F(VideoRendererTest, RepaintsTheLastFrameWhenPainted) {
    Own(0, 0, kVideoWidth, kVideoHeight);
    // With two buffers upstream the renderer copies each frame; with four it keeps the sample.
    for (int buffers : {2, 4}) {
        SCOPED_TRACE(testing::Message() << buffers << " buffers");
        FillSurface(m_owner.Handle(), 0xFF000000u);
        Play(MEDIASUBTYPE_RGB32, 1, buffers);
        ASSERT_TRUE(PumpUntil([&] { return Shows(m_owner.Handle(), 0, 0, m_picture, 1, 0); }, 3000));
        StopChain(m_chain);
        struct Case {
            const char* how;
            std::function<void()> invalidate;
        };
        const Case cases[] = {
            {"invalidated", [&] { InvalidateRect(FirstChild(m_owner.Handle()), nullptr, TRUE); }},
            {"owner painted",
             [&] { m_window->NotifyOwnerMessage(reinterpret_cast<OAHWND>(m_owner.Handle()), WM_PAINT, 0, 0); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.how);
            FillSurface(m_owner.Handle(), 0xFF00FF00u);
            c.invalidate();
            EXPECT_TRUE(PumpUntil([&] { return Shows(m_owner.Handle(), 0, 0, m_picture, 1, 0); }, 3000));
        }
        DisconnectAll(m_chain);
        m_chain.clear();
    }
}

TEST_F(VideoRendererTest, ScaledPictureNeverSpillsPastItsWindow) {
    // Even widths that are not a multiple of the scaler's pixel group: right of the picture (a
    // neighbour's pixels), and in the owner's bottom-right corner (the surface's last row).
    const struct {
        int left, top, width, height;
    } cases[] = {{10, 20, 106, 40}, {10, 20, 90, 70}, {200 - 106, 150 - 40, 106, 40}};
    const uint32_t kWhite = 0xFFFFFFFFu;
    Own(cases[0].left, cases[0].top, cases[0].width, cases[0].height);
    FillSurface(m_owner.Handle(), kWhite);
    Play(MEDIASUBTYPE_I420);
    // A frame has arrived: the picture (neither white nor the black background) is shown.
    ASSERT_TRUE(PumpUntil([&] {
        const uint32_t p = SurfacePixel(m_owner.Handle(), 10 + 53, 20 + 20);
        return p != kWhite && p != 0xFF000000u;
    }, 5000));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.left << "," << c.top);
        ASSERT_EQ(S_OK, m_window->SetWindowPosition(c.left, c.top, c.width, c.height));
        // The owner whitened, the window's repaint of the last frame (the picture's corner is
        // never white) shows whether anything reached outside the video window.
        FillSurface(m_owner.Handle(), kWhite);
        InvalidateRect(FirstChild(m_owner.Handle()), nullptr, FALSE);
        ASSERT_TRUE(PumpUntil([&] { return SurfacePixel(m_owner.Handle(), c.left + 1, c.top + 1) != kWhite; }, 5000));
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                const bool inside = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
                if (!inside && SurfacePixel(m_owner.Handle(), x, y) != kWhite) {
                    ADD_FAILURE() << "the frame reached " << x << "," << y;
                    return;
                }
            }
    }
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM"); -1 when it is not there.
long StatusKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::strtol(line + n + 1, nullptr, 10);
    std::fclose(f);
    return kb;
}

TEST_F(VideoRendererTest, ZoomedFarPastItsOwnerCostsWhatShows) {
    // A 640x360 video playing, its window zoomed (as a player zooms: the window the video's size
    // times the factor, centred on a point of the picture) inside the 200x150 owner, up to the
    // largest factor whose window stays within a child window's greatest side (32767).
    constexpr int kW = 640, kH = 360;
    const std::vector<uint32_t> picture = ReferencePicture(kW, kH);
    const std::vector<BYTE> frame = ToSubtype(picture, kW, kH, MEDIASUBTYPE_I420);
    const std::vector<uint32_t> decoded = FromSubtype(frame, kW, kH, MEDIASUBTYPE_I420);
    const dshow::MediaType mt = dshow::MakeVideoType(MEDIASUBTYPE_I420, kW, kH, 400000);
    Own(0, 0, 200, 150);
    m_source = FrameSource(mt, frame, 250, 3);
    ASSERT_EQ(S_OK, m_source->Output()->Connect(PinOf(m_renderer, PINDIR_INPUT), &mt));
    m_chain = {m_source, m_renderer};
    RunChain(m_chain);
    ASSERT_TRUE(PumpUntil([&] { return SurfacePixel(m_owner.Handle(), 100, 75) != 0xFF000000u; }, 5000));
    const long rssBefore = StatusKb("VmRSS"), peakBefore = StatusKb("VmHWM");
    ASSERT_GT(rssBefore, 0);

    // The source point (324.5, 180.5), inside the block from (320, 176), under the owner's centre.
    for (int zoom : {8, 51}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        const int left = 100 - 3245 * zoom / 10, top = 75 - 1805 * zoom / 10;
        ASSERT_EQ(S_OK, m_window->SetWindowPosition(left, top, kW * zoom, kH * zoom));
        // Bilinear scaling samples the source at (x + 0.5) / zoom - 0.5: a pixel whose samples,
        // luma and chroma, lie in one block by a margin shows that block's colour.
        auto sourceOf = [zoom](int out) { return (out + 0.5) / zoom - 0.5; };
        auto inOneBlock = [](double p) { return int(std::floor(p - 1.5)) / kBlock == int(std::floor(p + 2.5)) / kBlock; };
        auto expected = [&](int x, int y) {
            const int sx = int(std::floor(sourceOf(x - left) + 0.5)), sy = int(std::floor(sourceOf(y - top) + 0.5));
            return decoded[size_t(sy) * kW + size_t(sx)];
        };
        int checked = 0, wrong = 0;
        std::string first;
        auto scan = [&] {
            checked = wrong = 0;
            for (int y = 0; y < 150; ++y)
                for (int x = 0; x < 200; ++x) {
                    if (!inOneBlock(sourceOf(x - left)) || !inOneBlock(sourceOf(y - top))) continue;
                    ++checked;
                    const uint32_t got = SurfacePixel(m_owner.Handle(), x, y);
                    if (PixelDistance(got, expected(x, y)) > 16 && wrong++ == 0)
                        first = testing::PrintToString(x) + "," + testing::PrintToString(y) + ": " +
                                testing::PrintToString(got) + " for " + testing::PrintToString(expected(x, y));
                }
            return wrong == 0;
        };
        // The frames keep coming: the next one shows the new zoom.
        PumpUntil(scan, 10000);
        EXPECT_GT(checked, 200 * 150 / 4);
        EXPECT_EQ(wrong, 0) << "first at " << first;
        // What the zoom cost: the resident memory's growth and its peak's.
        const long growth = std::max(StatusKb("VmRSS") - rssBefore, StatusKb("VmHWM") - peakBefore);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // A sanitizer's shadow memory is resident too and says nothing of the renderer's own.
        EXPECT_LT(growth, 24 * 1024) << "kB more than at zoom 1";
#else
        (void)growth;
#endif
    }
}

TEST_F(VideoRendererTest, MouseAndKeysOverTheVideoGoToTheDrain) {
    OwnerWindow drain(50, 50);
    Own(0, 0, kVideoWidth, kVideoHeight);
    ASSERT_EQ(S_OK, m_window->put_MessageDrain(reinterpret_cast<OAHWND>(drain.Handle())));
    OAHWND got = 0;
    ASSERT_EQ(S_OK, m_window->get_MessageDrain(&got));
    EXPECT_EQ(reinterpret_cast<OAHWND>(drain.Handle()), got);
    POINT pt{20, 20};
    ClientToScreen(FirstChild(m_owner.Handle()), &pt);
    win::InjectMouseButton(0, true, pt.x, pt.y);
    win::InjectMouseButton(0, false, pt.x, pt.y);
    auto has = [&](UINT msg) {
        const auto r = drain.Received();
        return std::find(r.begin(), r.end(), msg) != r.end();
    };
    EXPECT_TRUE(PumpUntil([&] { return has(WM_LBUTTONDOWN) && has(WM_LBUTTONUP); }, 3000));
}

TEST_F(VideoRendererTest, AnOwnerDestroyedFirstLeavesAClearError) {
    auto owner = std::make_unique<OwnerWindow>(120, 90);
    ASSERT_EQ(S_OK, m_window->put_Owner(reinterpret_cast<OAHWND>(owner->Handle())));
    HWND video = FirstChild(owner->Handle());
    ASSERT_NE(nullptr, video);
    owner.reset();  // takes the video window with it
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(video); }, 3000));
    LONG l, t, w, h;
    EXPECT_TRUE(PumpUntil([&] { return m_window->GetWindowPosition(&l, &t, &w, &h) == E_UNEXPECTED; }, 3000));
    EXPECT_EQ(E_UNEXPECTED, m_window->put_Visible(OATRUE));
    EXPECT_EQ(E_UNEXPECTED, m_window->put_Owner(reinterpret_cast<OAHWND>(m_owner.Handle())));
    // Frames still arrive and are taken without a window to show them in.
    Play(MEDIASUBTYPE_RGB32, 2);
    LONG size = 0;
    EXPECT_TRUE(PumpUntil([&] { return m_basic->GetCurrentImage(&size, nullptr) == S_OK && size > 0; }, 3000));
}

TEST_F(VideoRendererTest, BasicVideoRectanglesAndCurrentImage) {
    Own(0, 0, kVideoWidth, kVideoHeight);
    Play(MEDIASUBTYPE_RGB32, 1);
    LONG w = 0, h = 0;
    ASSERT_EQ(S_OK, m_basic->GetVideoSize(&w, &h));
    EXPECT_EQ(kVideoWidth, w);
    EXPECT_EQ(kVideoHeight, h);
    struct Rect {
        LONG l, t, w, h;
        HRESULT expected;
    };
    const Rect sources[] = {{-1, 0, 10, 10, E_INVALIDARG}, {0, 0, 65, 48, E_INVALIDARG}, {0, 0, 0, 10, E_INVALIDARG},
                            {60, 40, 8, 8, E_INVALIDARG},  {16, 8, 32, 24, S_OK}};
    for (const Rect& r : sources) {
        SCOPED_TRACE(testing::Message() << r.l << "," << r.t << " " << r.w << "x" << r.h);
        EXPECT_EQ(r.expected, m_basic->SetSourcePosition(r.l, r.t, r.w, r.h));
    }
    LONG l, t;
    ASSERT_EQ(S_OK, m_basic->GetSourcePosition(&l, &t, &w, &h));
    EXPECT_EQ(16, l);
    EXPECT_EQ(8, t);
    EXPECT_EQ(32, w);
    EXPECT_EQ(24, h);
    EXPECT_EQ(S_FALSE, m_basic->IsUsingDefaultSource());
    EXPECT_EQ(E_INVALIDARG, m_basic->SetDestinationPosition(0, 0, 0, 5));
    // The current image is the source rectangle as a bottom-up 32-bit DIB.
    ASSERT_TRUE(PumpUntil([&] {
        LONG size = 0;
        return m_basic->GetCurrentImage(&size, nullptr) == S_OK && size > 0 &&
               [&] {
                   std::vector<LONG> buf(size_t(size) / sizeof(LONG) + 1);
                   if (m_basic->GetCurrentImage(&size, buf.data()) != S_OK) return false;
                   const auto* bi = reinterpret_cast<const BITMAPINFOHEADER*>(buf.data());
                   const auto* bits = reinterpret_cast<const uint32_t*>(bi + 1);
                   if (bi->biWidth != 32 || bi->biHeight != 24 || bi->biBitCount != 32) return false;
                   for (int y = 0; y < 24; ++y)
                       for (int x = 0; x < 32; ++x)
                           if (PixelDistance(bits[size_t(23 - y) * 32 + x], m_picture[size_t(8 + y) * kVideoWidth + 16 + x]) != 0)
                               return false;
                   return true;
               }();
    }, 3000));
    LONG small = 16;
    std::vector<LONG> tiny(4);
    EXPECT_EQ(E_OUTOFMEMORY, m_basic->GetCurrentImage(&small, tiny.data()));
    ASSERT_EQ(S_OK, m_basic->SetDefaultSourcePosition());
    EXPECT_EQ(S_OK, m_basic->IsUsingDefaultSource());
}

}  // namespace
}  // namespace zp::test
