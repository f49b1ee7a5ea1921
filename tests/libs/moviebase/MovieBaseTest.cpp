// The player base against real graphs: CGraph::Load's results and error codes, and where CPlayWnd
// puts the video window for each view mode, volume and mute through the audio renderer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Graph.h"
#include "MovieBaseUtil.h"
#include "PlayWnd.h"
#include "media_fixtures.h"
#include "WideString.h"
#include "zp/Automation.h"

namespace {

using zp::test::Wide;

class MovieBaseTest : public testing::Test {
protected:
    // COM stays up for the whole test body: the interface pointers a test holds as locals are
    // released when the body returns, before TearDown uninitialises COM.
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }
};

// A top-level window with the player base as a child covering it.
class PlayWndHost {
public:
    // Each host registers the same class name again and does not check the result, as the class
    // from the first registration serves later windows too. A popup window has no border, so its
    // client area is the full cx by cy that the tests calculate with.
    PlayWndHost(int cx, int cy) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"MovieBaseTestTop";
        RegisterClassW(&wc);
        m_hTop = CreateWindowExW(0, u"MovieBaseTestTop", u"top", WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, nullptr, nullptr,
                                 nullptr, nullptr);
        m_player.Create(nullptr, u"player", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, cx, cy),
                        CWnd::FromHandle(m_hTop), 1);
    }
    // Cleannup runs while the player's window still exists. The child is then destroyed before its
    // parent, because destroying the parent first would take the child down with it.
    ~PlayWndHost() {
        m_player.Cleannup();
        m_player.DestroyWindow();
        DestroyWindow(m_hTop);
    }
    CPlayWnd m_player;
    HWND m_hTop = nullptr;
};

// Turns the left, top, width and height of IVideoWindow into corners: 160, 120, 480, 360 becomes
// (160, 120, 640, 480). A missing interface or a failed call gives a rectangle of -1s, which
// matches none of the expected ones, so it shows up as an ordinary mismatch.
CRect VideoWindowRect(CPlayWnd& player) {
    LONG x = -1, y = -1, w = -1, h = -1;
    if (!player.m_pVideoWindow || FAILED(player.m_pVideoWindow->GetWindowPosition(&x, &y, &w, &h)))
        return CRect(-1, -1, -1, -1);
    return CRect(x, y, x + w, y + h);
}

}  // namespace

TEST_F(MovieBaseTest, LoadReportsTheErrorOfEachKindOfFile) {
    zp::test::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    const std::string clip = zp::test::MediaClip(spec);
    ASSERT_FALSE(clip.empty());
    const std::string text = testing::TempDir() + "not-media.txt";
    std::ofstream(text) << "this is a text file, not a video\n";

    // A path that does not exist is a file error. The text file and the truncated clip are both
    // there to be opened, so the expected error is about their format.
    struct Case {
        std::string path;
        bool ok;
        DWORD error;
    } cases[] = {
        {testing::TempDir() + "no-such-file.mp4", false, GRAPH_ERROR_FILE},
        {text, false, GRAPH_ERROR_FORMAT},
        {zp::test::TruncatedCopy(clip, 200), false, GRAPH_ERROR_FORMAT},
        {clip, true, GRAPH_ERROR_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new graph for each case, so an error code or builder from the case before cannot
        // satisfy the checks.
        CGraph graph;
        graph.m_strFile = Wide(c.path);
        HRESULT hr = graph.Load();
        EXPECT_EQ(c.ok, SUCCEEDED(hr)) << std::hex << hr;
        EXPECT_EQ(c.error, graph.m_dwError);
        // A failed load must leave no builder behind, not just return an error.
        EXPECT_EQ(c.ok, graph.m_pBuilder != nullptr);
    }
}

TEST_F(MovieBaseTest, LoadRendersVideoAndAudioAndReadsTheStreams) {
    zp::test::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.seconds = 1.0;
    CGraph graph;
    graph.m_strFile = Wide(zp::test::MediaClip(spec));
    ASSERT_EQ(S_OK, graph.Load());
    // One source pin for each stream: one video and one audio make two, and both must have been
    // rendered.
    EXPECT_EQ(2, graph.m_nSourcePins);
    EXPECT_EQ(2, graph.m_nRenderedPins);
    EXPECT_EQ(1, graph.m_nVideoStreams);
    EXPECT_EQ(1, graph.m_nAudioStreams);
    EXPECT_EQ(320, graph.m_nVideoWidth);
    EXPECT_EQ(240, graph.m_nVideoHeight);
    // The duration counts units of 100 ns, so one second is 10,000,000; anything from 0.9 to 1.1
    // seconds passes.
    EXPECT_NEAR(1.0, graph.m_llDuration / 1e7, 0.1);

    CComPtr<IBaseFilter> video, audio;
    EXPECT_EQ(S_OK, FindRenderer(graph.m_pBuilder, &MEDIATYPE_Video, &video));
    EXPECT_EQ(S_OK, FindRenderer(graph.m_pBuilder, &MEDIATYPE_Audio, &audio));
    // Fatal on purpose, since the calls below go through both pointers.
    ASSERT_TRUE(video && audio);
    CLSID clsid;
    video->GetClassID(&clsid);
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_VideoRenderer));
    audio->GetClassID(&clsid);
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_DSoundRender));
    CComPtr<IPin> pin;
    EXPECT_EQ(S_OK, GetPin(video, PINDIR_INPUT, 0, &pin));
    CComPtr<IPin> none;
    // A renderer is the end of its chain and has no output pin. The failed lookup must also leave
    // the caller's pointer null.
    EXPECT_EQ(VFW_E_NOT_FOUND, GetPin(video, PINDIR_OUTPUT, 0, &none));
    EXPECT_FALSE(none);
    CComPtr<IBaseFilter> found;
    EXPECT_EQ(S_OK, FindFilter(graph.m_pBuilder, CLSID_DSoundRender, &found));
    // Compares addresses: the search by class must reach the very filter that the search by media
    // type found.
    EXPECT_EQ(audio.p, found.p);

    // A copy shares both interfaces and keeps them alive on its own.
    CGraph* copy = new CGraph(graph);
    EXPECT_EQ(graph.m_pBuilder.p, copy->m_pBuilder.p);
    EXPECT_EQ(graph.m_pSourceFilter.p, copy->m_pSourceFilter.p);
    // Dropping the original's reference first puts the copy's own one to the test: had the copy
    // only taken over the raw pointer, EnumFilters could run on a graph already released.
    graph.m_pBuilder = nullptr;
    CComPtr<IEnumFilters> filters;
    EXPECT_EQ(S_OK, copy->m_pBuilder->EnumFilters(&filters));
    delete copy;
}

TEST_F(MovieBaseTest, AudioOnlyFileHasNoVideoRenderer) {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    CGraph graph;
    graph.m_strFile = Wide(zp::test::MediaClip(spec));
    ASSERT_TRUE(SUCCEEDED(graph.Load()));
    EXPECT_EQ(0, graph.m_nVideoStreams);
    CComPtr<IBaseFilter> video;
    // Finding no renderer is still S_OK with a null pointer, unlike GetPin, which returns
    // VFW_E_NOT_FOUND. Callers have to test the pointer and not only the result.
    EXPECT_EQ(S_OK, FindRenderer(graph.m_pBuilder, &MEDIATYPE_Video, &video));
    EXPECT_FALSE(video);
}

TEST_F(MovieBaseTest, ViewModesPlaceTheVideoWindow) {
    zp::test::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    PlayWndHost host(800, 600);
    ASSERT_EQ(S_OK, host.m_player.Initialize(Wide(zp::test::MediaClip(spec))));
    ASSERT_TRUE(host.m_player.m_pVideoWindow);
    EXPECT_EQ(CSize(320, 240), host.m_player.GetVideoSize());

    host.m_player.SetViewMode(VIEW_MODE_FIT);
    // The clip and the window are both 4:3, so the fitted picture fills the window without bars.
    EXPECT_EQ(CRect(0, 0, 800, 600), VideoWindowRect(host.m_player));
    host.m_player.SetZoomScale(1.5);
    // SetZoomScale changes the view mode by itself; no SetViewMode call comes before it.
    EXPECT_EQ(VIEW_MODE_ZOOM, host.m_player.GetViewMode());
    // 320 x 240 at 1.5 is 480 x 360, and centring leaves (800 - 480) / 2 = 160 at the left and
    // (600 - 360) / 2 = 120 at the top.
    EXPECT_EQ(CRect(160, 120, 640, 480), VideoWindowRect(host.m_player));
    host.m_player.SetZoomScale(4.0);  // larger than the window: centred, overhanging
    // At 4.0 the picture is 1280 x 960, so the same centring gives (800 - 1280) / 2 = -240 and
    // (600 - 960) / 2 = -180.
    EXPECT_EQ(CRect(-240, -180, 1040, 780), VideoWindowRect(host.m_player));
    host.m_player.SetViewMode(VIEW_MODE_NATIVE);
    EXPECT_EQ(CRect(240, 180, 560, 420), VideoWindowRect(host.m_player));

    // A wider window letterboxes at the sides.
    host.m_player.SetViewMode(VIEW_MODE_FIT);
    // Resizing alone must place the video again, as no view mode is set afterwards. The height now
    // limits the scale: 400 * 320 / 240 is 533 in whole pixels, and (800 - 533) / 2 gives the left
    // edge 133 and the right edge 666.
    host.m_player.MoveWindow(0, 0, 800, 400);
    EXPECT_EQ(CRect(133, 0, 666, 400), VideoWindowRect(host.m_player));

    // A factor that is not a positive number changes nothing.
    EXPECT_EQ(E_INVALIDARG, host.m_player.SetZoomScale(0.0));
    EXPECT_EQ(E_INVALIDARG, host.m_player.SetZoomScale(-1.0));
    // SetZoomScale otherwise switches to zoom mode, so a bad factor has to be turned down before
    // the mode is touched.
    EXPECT_EQ(VIEW_MODE_FIT, host.m_player.GetViewMode());
}

TEST_F(MovieBaseTest, VolumeAndMuteReachTheAudioRenderer) {
    PlayWndHost host(320, 240);
    zp::test::ClipSpec spec;
    ASSERT_EQ(S_OK, host.m_player.Initialize(Wide(zp::test::MediaClip(spec))));
    // Asks the graph itself for the audio interface, so the checks read what was really set there
    // and not the player's own copy.
    CComQIPtr<IBasicAudio> audio(host.m_player.m_pGraph);
    ASSERT_TRUE(audio);
    // 1 lies outside the valid range of -10000 to 0, so a get_Volume that fails cannot pass for a
    // correct value.
    LONG volume = 1;
    host.m_player.SetVolumn(-2000);
    audio->get_Volume(&volume);
    EXPECT_EQ(-2000, volume);
    // Muting sends the lowest volume to the renderer but leaves m_lVolume alone, which is how
    // unmuting finds its way back to -2000.
    host.m_player.SetMute(TRUE);
    audio->get_Volume(&volume);
    EXPECT_EQ(-10000, volume);
    EXPECT_EQ(-2000, host.m_player.m_lVolume);
    host.m_player.SetMute(FALSE);
    audio->get_Volume(&volume);
    EXPECT_EQ(-2000, volume);
    // Values are in hundredths of a decibel and are clamped to the range at both ends: -20000
    // becomes -10000, and 300 becomes 0.
    host.m_player.SetVolumn(-20000);
    EXPECT_EQ(-10000, host.m_player.m_lVolume);
    host.m_player.SetVolumn(300);
    EXPECT_EQ(0, host.m_player.m_lVolume);
}

TEST_F(MovieBaseTest, CleannupReleasesEverything) {
    PlayWndHost host(320, 240);
    zp::test::ClipSpec spec;
    ASSERT_EQ(S_OK, host.m_player.Initialize(Wide(zp::test::MediaClip(spec))));
    EXPECT_TRUE(host.m_player.IsValid());
    // A duration above zero here gives meaning to the zero expected after Cleannup.
    EXPECT_GT(host.m_player.GetDuration(), 0);
    // The host's destructor calls Cleannup once more, so it also has to work on a player that is
    // already empty.
    host.m_player.Cleannup();
    EXPECT_FALSE(host.m_player.IsValid());
    EXPECT_FALSE(host.m_player.m_pMediaControl);
    EXPECT_FALSE(host.m_player.m_pSeeking);
    EXPECT_FALSE(host.m_player.m_pVideoWindow);
    EXPECT_FALSE(host.m_player.m_pBasicVideo);
    EXPECT_EQ(0, host.m_player.GetState());
    EXPECT_EQ(0, host.m_player.GetDuration());
    // Calls on an empty player fail cleanly.
    EXPECT_EQ(E_UNEXPECTED, host.m_player.SetCurrentPos(0));
    // With no video to place there is nothing to do, which counts as success; seeking without a
    // graph is an error.
    EXPECT_EQ(S_OK, host.m_player.SetVideoPosition());
}
