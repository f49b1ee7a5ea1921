// The host window driven as an application drives it, in the headless display: media dispatch,
// layout and zoom, full screen, input routing and notifications, real playback on its surface,
// and the off-screen painting.
#include <atomic>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zp/PrinterDC.h>
#include <zp/Settings.h>

#include "MPPlayWnd.h"
#include "OffscreenDC.h"
#include "PhotoPlayWnd.h"
#include "VsualizationWnd.h"
#include "ZorbelPlayWnd.h"
#include "DibSection.h"
#include "HostFrameTest.h"
#include "media_fixtures.h"
#include "midi_writer.h"
#include "WideString.h"
#include "zp/Automation.h"

// Puts a host window inside a recording parent and calls its methods directly or through injected
// input, then checks the messages that come back, the state of the child windows and the pixels on
// screen. CRecorder serves both as the frame around the host and as a separate control window; its
// log is what the notification tests count. Messages that are posted reach that log when Pump runs
// the queue, so a test must pump before it counts them. Settings that shape the children, such as
// the reported system version, the default type and the visualization indices, are given before
// CreateHost, because creation reads them.
extern int g_nSavedViewMode;

namespace {

// The application object: the host asks it for the main window.
CWinApp g_testApp(u"host_test");

using zp::test::Wide;

// A window that records the messages the library sends or posts to it.
class CRecorder : public CWnd {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // The playing position in units of 100 ns, copied when the message is handled. The message
        // carries a pointer to a live value, so reading it later from lParam would give a
        // different number.
        LONGLONG position;
    };
    std::vector<Message> log;
    size_t Count(UINT message, WPARAM wParam) const {
        return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const Message& m) {
            return m.message == message && m.wParam == wParam;
        }));
    }
    size_t Count(UINT message) const {
        return static_cast<size_t>(
            std::count_if(log.begin(), log.end(), [&](const Message& m) { return m.message == message; }));
    }

protected:
    // Graph notifications end here with the result 1. The other recorded messages go on to the
    // base class, apart from the caption click, so default handling still takes place for them.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case UM_GRAPH_NOTIFY:
            // With wParam 1 the lParam points to an atomic counter that another thread may be
            // updating, hence the atomic load. Other codes may carry something else in lParam, so
            // it is not followed and 0 is stored.
            log.push_back({message, wParam, lParam, wParam == 1 && lParam ? reinterpret_cast<const std::atomic<LONGLONG>*>(lParam)->load() : 0});
            return 1;
        case UM_RBUTTON_NOTIFY:
        case UM_MOUSE_RECT:
        case WM_COMMAND:
        case WM_NCLBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_KEYDOWN:
            log.push_back({message, wParam, lParam, 0});
            if (message == WM_NCLBUTTONDOWN) return 0;  // not dragged in the tests
            break;
        default: break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The application's message loop: pre-translation, then dispatch.
void Pump(int milliseconds) {
    // The end is kept as a tick count and compared below by a signed difference, which stays right
    // when the 32-bit counter wraps round to 0 during the wait.
    DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!g_testApp.PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        // The pause hands the processor to the threads that render and post reports, and the next
        // turn picks up what they queued.
        Sleep(5);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// The fixture does not create the host by itself: a test calls CreateHost when it is ready, so
// calls made before the window exists can be tested too.
class HostTest : public zp::test::HostFrameTest<CRecorder> {
protected:
    HostTest() : HostFrameTest(800, 600) {}
    void CreateHost() { ASSERT_TRUE(CreateHostWindow()); }
    static std::string VideoClip(double seconds = 1.0) {
        zp::test::ClipSpec spec;
        spec.width = 320;
        spec.height = 240;
        spec.seconds = seconds;
        return zp::test::MediaClip(spec);
    }
    static std::string AudioClip() {
        zp::test::ClipSpec spec;
        spec.video = zp::test::VideoCodec::None;
        return zp::test::MediaClip(spec);
    }
    // A child pointer that is null, or whose window has not been made, counts as not visible, so
    // callers need not know which children exist yet.
    bool Visible(CWnd* child) { return child && child->GetSafeHwnd() && child->IsWindowVisible(); }
};

std::string MidiFile(const std::string& name) {
    zp::test::MidiTrack track;
    // One quarter note in the tempo's 500000 microseconds: the note ends 480 ticks after it
    // starts, and the file is written with 480 ticks to the quarter, so it sounds for half a
    // second.
    track.Tempo(0, 500000).Program(0, 0, 0).NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End(0);
    std::string path = testing::TempDir() + name;
    zp::test::WriteFile(path, zp::test::WriteMidiFile(0, 480, {track}));
    return path;
}

}  // namespace

TEST_F(HostTest, ConstructionDefaults) {
    EXPECT_EQ(3, m_host.m_nMediaType);
    EXPECT_DOUBLE_EQ(1.0, m_host.m_dZoomScale);
    EXPECT_EQ(1, m_host.m_nVisualSampleIndex);
    // The children do not exist until the host's own window is created; the pointers stay null
    // before that.
    EXPECT_FALSE(m_host.m_pVideoWnd);
    CreateHost();
    ASSERT_TRUE(m_host.m_pVideoWnd && m_host.m_pAudioWnd && m_host.m_pPhotoWnd);
    EXPECT_EQ(0, m_host.m_pVideoWnd->GetDlgCtrlID());
    EXPECT_EQ(1, m_host.m_pPhotoWnd->GetDlgCtrlID());
    EXPECT_EQ(2, m_host.m_pAudioWnd->GetDlgCtrlID());
    EXPECT_FALSE(m_host.m_pAudioWnd->IsWindowVisible());
    EXPECT_TRUE(m_host.m_pVideoWnd->m_bEmuLoaded);
    EXPECT_TRUE(m_host.m_pAudioWnd->m_bEmuLoaded);
    EXPECT_TRUE(m_host.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_STREQ("CZorbelPlayWnd", m_host.GetRuntimeClass()->m_lpszClassName);
}

TEST(HostLibraryTest, RunTimeClassesAreFoundThroughTheExtensionModule) {
    // The library registered itself when it was loaded: its classes are found by name.
    for (const char* name : {"CZorbelPlayWnd", "CMPPlayWnd", "CPhotoPlayWnd", "CVsualizationWnd"}) {
        CRuntimeClass* pClass = CRuntimeClass::FromName(name);
        ASSERT_NE(nullptr, pClass) << name;
        EXPECT_STREQ(name, pClass->m_lpszClassName);
    }
    // Compares addresses, not names: the lookup must give the very object that RUNTIME_CLASS
    // gives, or IsDerivedFrom and IsKindOf would disagree with it.
    EXPECT_EQ(RUNTIME_CLASS(CZorbelPlayWnd), CRuntimeClass::FromName("CZorbelPlayWnd"));
    EXPECT_TRUE(CRuntimeClass::FromName("CMPPlayWnd")->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("CNoSuchClass"));
}

TEST_F(HostTest, AudioExtensionsChooseTheRingtoneEngine) {
    CreateHost();
    const std::string dir = testing::TempDir();
    // A folder whose name ends in .mid gives the case "songs.mid/track": the dot lies in the
    // folder part, so the file has no extension and must not be taken for a ringtone.
    std::filesystem::create_directories(dir + "songs.mid");
    // A ringtone that does not load leaves the player on its DirectShow branch, so the engine
    // branch shows only for the file that loads.
    struct Case {
        std::string path;
        // What IsMmfFormat must answer, which depends on the extension alone: "song.MMF" counts
        // although it does not load, and "song.mid.mp3" does not, as the last extension decides.
        bool ringtone;
        bool loads;
    } cases[] = {
        {MidiFile("song.MiDi"), true, true}, {dir + "song.MMF", true, false},   {dir + "song.pmd", true, false},
        {dir + "song.midi", true, false},    {dir + "song.mid.mp3", false, false}, {dir + "noextension", false, false},
        {dir + "songs.mid/track", false, false}, {AudioClip(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_host.SetMediaFile(Wide(c.path), 4);
        EXPECT_EQ(c.ringtone ? 1 : 0, m_host.IsMmfFormat());
        // The player's own flag needs both conditions. For "song.pmd" the host still reports a
        // ringtone format while the player's flag is FALSE.
        EXPECT_EQ(c.ringtone && c.loads ? TRUE : FALSE, m_host.m_pAudioWnd->m_bRingtone);
        if (c.loads) {
            EXPECT_EQ(0u, m_host.GetErrorCode());
        }
        EXPECT_FALSE(m_host.m_pAudioWnd->IsWindowVisible());
        // Audio view type 0 shows the visualization window.
        ASSERT_TRUE(m_host.m_pVisualWnd);
        EXPECT_TRUE(m_host.m_pVisualWnd->IsWindowVisible());
        EXPECT_FALSE(m_host.m_pVideoWnd->IsWindowVisible());
    }
}

TEST_F(HostTest, MediaTypeFiveAndEmptyPathsOpenAndShowNothing) {
    CreateHost();
    m_host.SetMediaFile(Wide(VideoClip()), 3);
    EXPECT_TRUE(m_host.m_pVideoWnd->IsValid());
    EXPECT_TRUE(m_host.m_pVideoWnd->IsWindowVisible());

    // Opening with type 5 must also close the video opened just before, not merely hide it, which
    // is why IsValid is checked as well as visibility.
    m_host.SetMediaFile(Wide(VideoClip()), 5);
    EXPECT_FALSE(m_host.m_pVideoWnd->IsValid());
    EXPECT_FALSE(Visible(m_host.m_pVideoWnd));
    EXPECT_FALSE(Visible(m_host.m_pPhotoWnd));
    EXPECT_EQ(0, m_host.MediaPlay());
    EXPECT_EQ(0, m_host.IsPlaying());

    // An empty path clears the stored path and leaves a duration of 0, even with a type that has a
    // player.
    m_host.SetMediaFile(CString(), 3);
    EXPECT_TRUE(m_host.GetMediaFilePath().IsEmpty());
    EXPECT_FALSE(Visible(m_host.m_pVideoWnd));
    EXPECT_EQ(0, m_host.GetDuration());

    // Type 9 has no player either. It is not an error: the code stays 0 and MediaPlay does
    // nothing.
    m_host.SetMediaFile(Wide(VideoClip()), 9);
    EXPECT_EQ(0, m_host.MediaPlay());
    EXPECT_EQ(0u, m_host.GetErrorCode());
    EXPECT_EQ(1, m_host.CleanMedia());
}

TEST_F(HostTest, MediaPlayTogglesAndTheSurfaceShowsTheFrames) {
    CreateHost();
    m_host.SetMediaFile(Wide(VideoClip(2.0)), 3);
    ASSERT_EQ(0u, m_host.GetErrorCode());
    // The clip is 320x240 and the host 800x600, both 4:3, so fitting scales by 2.5 and leaves no
    // black bars that would spoil the comparison below.
    m_host.FitWindow(true);
    m_host.MediaPlay();
    EXPECT_EQ(1, m_host.IsPlaying());
    Pump(300);
    // The same call that started playback now pauses it.
    m_host.MediaPlay();
    EXPECT_EQ(0, m_host.IsPlaying());

    // Seek while paused to frame 30 (1.2 s at 25 frames a second): the renderer shows it.
    m_host.SetCurrentPos(12000000);
    Pump(400);
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(zp::automation::ReadPixels(m_frame.GetSafeHwnd(), pixels, w, h));
    ASSERT_EQ(800, w);
    // The fitted picture covers the whole 800x600 host; every frame is one flat grey.
    const double expected = (zp::test::FrameLuma(30) - 16) * 255.0 / 219.0;
    double squared = 0;
    int count = 0;
    // A grid with a step of 7 that stays 20 pixels off the edges: 80 rows of 109 points, three
    // colour bytes each, give 26160 samples. That is quick and still spans the whole picture.
    for (int y = 20; y < 580; y += 7) {
        for (int x = 20; x < 780; x += 7) {
            std::uint32_t p = pixels[static_cast<size_t>(y * w + x)];
            // Takes the three colour bytes and leaves out the top one, which holds no colour.
            for (int shift : {0, 8, 16}) {
                double d = static_cast<double>((p >> shift) & 0xFF) - expected;
                squared += d * d;
                ++count;
            }
        }
    }
    double mse = squared / count;
    // A perfect match would divide by zero, so it is given 99. The limit of 30 dB corresponds to a
    // mean squared error of about 65, or roughly 8 grey levels out of 255.
    double psnr = mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    EXPECT_GE(psnr, 30.0) << "expected grey " << expected << ", centre pixel " << std::hex
                          << pixels[static_cast<size_t>(300 * w + 400)];
    if (psnr < 30.0) zp::automation::SavePng(m_frame.GetSafeHwnd(), testing::TempDir() + "host-frame.png");
    m_host.MediaStop();
    EXPECT_EQ(0, m_host.IsPlaying());
}

TEST_F(HostTest, PositionUpdatesReachTheControlWindowUntilTheEnd) {
    CreateHost();
    CRecorder control;
    control.CreateEx(0, AfxRegisterWndClass(0), u"control", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
    m_host.SetMediaFile(Wide(VideoClip(1.0)), 3);
    // Called after the file is opened, so that the video player is the current one when the
    // control window is handed on. The open test further down does it the other way round, with
    // the default type set first.
    m_host.SetControlWnd(&control);
    m_host.MediaPlay();
    // Longer than the one-second clip, so playback runs to its end and the last report can be
    // compared with the duration.
    Pump(1600);
    std::vector<LONGLONG> positions;
    for (const auto& m : control.log)
        if (m.message == UM_GRAPH_NOTIFY && m.wParam == 1) positions.push_back(m.position);
    ASSERT_GE(positions.size(), 6u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // The tolerance of 1000000 units is a tenth of a second.
    EXPECT_NEAR(static_cast<double>(m_host.GetDuration()), static_cast<double>(positions.back()), 1000000.0);
    // A video opened with media type 3 sends no open notification to the control window.
    EXPECT_EQ(0u, control.Count(UM_GRAPH_NOTIFY, 2));
    m_host.MediaStop();
    control.DestroyWindow();
}

TEST_F(HostTest, AReportStillQueuedWhenTheHostStopsReadsTheStoppedPosition) {
    CreateHost();
    CRecorder control;
    control.CreateEx(0, AfxRegisterWndClass(0), u"control", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
    m_host.SetMediaFile(Wide(VideoClip(2.0)), 3);
    m_host.SetControlWnd(&control);
    m_host.MediaPlay();
    Pump(300);
    // Reports post from the timer's thread while this thread does not pump; the stop comes
    // before they are dispatched, and each reads the position when it is.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Counts the reports handled so far. Those posted during the sleep are still in the queue, so
    // the later count must be larger, or the test would prove nothing about queued reports.
    const size_t before = control.Count(UM_GRAPH_NOTIFY, 1);
    m_host.MediaStop();
    Pump(200);
    ASSERT_GT(control.Count(UM_GRAPH_NOTIFY, 1), before) << "no report was queued at the stop";
    // The queued message carries the address of the position and not its value. The stop has set
    // the position back to 0 by the time the message is handled, so that is what gets recorded.
    EXPECT_EQ(0, control.log.back().position);
    control.DestroyWindow();
}

TEST_F(HostTest, OpenNotificationReachesTheControlWindowOnlyForAudio) {
    CreateHost();
    CRecorder control;
    control.CreateEx(0, AfxRegisterWndClass(0), u"control", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
    // With the default type at 4 the control window goes to the audio player before any file is
    // open, so the notification sent during the open finds its receiver.
    m_host.SetDefaultType(4);
    m_host.SetControlWnd(&control);
    m_host.SetMediaFile(Wide(AudioClip()), 4);
    EXPECT_EQ(1u, control.Count(UM_GRAPH_NOTIFY, 2));
    m_host.SetMediaFile(Wide(VideoClip()), 3);
    // Still the one from the sound file: opening the video adds none.
    EXPECT_EQ(1u, control.Count(UM_GRAPH_NOTIFY, 2));
    control.DestroyWindow();
}

TEST_F(HostTest, MissingFileGivesAnErrorCodeAndNothingElse) {
    CreateHost();
    m_host.SetMediaFile(Wide(testing::TempDir() + "missing-video.mp4"), 3);
    EXPECT_NE(0u, m_host.GetErrorCode());
    EXPECT_FALSE(m_host.m_pVideoWnd->IsValid());
    // With no valid player behind it, MediaPlay returns 0 and must not switch the host to playing.
    EXPECT_EQ(0, m_host.MediaPlay());
    EXPECT_EQ(0, m_host.IsPlaying());
    m_host.SetMediaFile(Wide(testing::TempDir() + "missing-audio.mp3"), 4);
    EXPECT_NE(0u, m_host.GetErrorCode());
}

TEST_F(HostTest, SetMediaFileBeforeCreationIsOpenedAtCreation) {
    const std::string clip = VideoClip();
    m_host.SetMediaFile(Wide(clip), 3);
    // Without a window the path is merely stored; creation then opens it with the type given here.
    EXPECT_EQ(Wide(clip), m_host.GetMediaFilePath());
    EXPECT_FALSE(m_host.m_pVideoWnd);
    CreateHost();
    EXPECT_TRUE(m_host.m_pVideoWnd->IsValid());
}

TEST_F(HostTest, DefaultTypeFourCreatesTheVisualizationAtCreation) {
    // Without this call the visualization window is not there after creation, and a first sound
    // file makes it. The two indices are kept by the host and passed on when the window is made.
    m_host.SetDefaultType(4);
    m_host.SetVisualGridIndex(1);
    m_host.SetVisualSampleIndex(3);
    CreateHost();
    ASSERT_TRUE(m_host.m_pVisualWnd);
    EXPECT_EQ(3, m_host.m_pVisualWnd->GetDlgCtrlID());
    EXPECT_EQ(1, m_host.m_pVisualWnd->m_nGridIndex);
    EXPECT_EQ(3, m_host.m_pVisualWnd->m_nSampleIndex);
}

TEST_F(HostTest, RendererChoiceFollowsTheVersion) {
    // The version must be set before the window is created, because creation is where the renderer
    // is chosen and handed to the video player.
    zp::settings::SetWindowsVersion(10, 0);
    CreateHost();
    EXPECT_FALSE(m_host.m_bUseVMR9);
    EXPECT_FALSE(m_host.m_pVideoWnd->m_bUseVMR9);
    m_host.DestroyWindow();

    CZorbelPlayWnd seven;
    // A second host is needed, as the choice is tested at creation. Version 6.1 takes the VMR-9
    // for the video player and leaves the audio player without it.
    zp::settings::SetWindowsVersion(6, 1);
    ASSERT_TRUE(seven.Create(nullptr, u"host", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &m_frame, 101));
    EXPECT_TRUE(seven.m_bUseVMR9);
    EXPECT_TRUE(seven.m_pVideoWnd->m_bUseVMR9);
    EXPECT_FALSE(seven.m_pAudioWnd->m_bUseVMR9);
    seven.SetMediaFile(Wide(VideoClip()), 3);
    // The flag alone would not show that the renderer is in use; the mixer control held after
    // opening a file does.
    EXPECT_TRUE(seven.m_pVideoWnd->m_pVMRMixerControl);
    seven.DestroyWindow();
}

TEST_F(HostTest, ZoomReturnsTheScaledVideoSize) {
    CreateHost();
    m_host.SetMediaFile(Wide(VideoClip()), 3);
    // 320 x 1.5 is 480 and 240 x 1.5 is 360.
    EXPECT_EQ(CSize(480, 360), m_host.SetZoomScale(1.5));
    EXPECT_DOUBLE_EQ(1.5, m_host.GetZoomScale());
    // Fractions are cut off, not rounded: 320 / 3 is 106.67 and gives 106, while 240 / 3 gives
    // exactly 80.
    EXPECT_EQ(CSize(106, 80), m_host.SetZoomScale(1.0 / 3.0));
    m_host.SetDefaultType(4);
    // The scale is stored even when the current type is sound and there is no picture to scale.
    m_host.SetZoomScale(2.0);
    EXPECT_DOUBLE_EQ(2.0, m_host.GetZoomScale());
}

TEST_F(HostTest, FullScreenSavesTheViewModeSharedByAllHosts) {
    CreateHost();
    CZorbelPlayWnd other;
    ASSERT_TRUE(other.Create(nullptr, u"other", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &m_frame, 101));
    m_host.SetMediaFile(Wide(VideoClip()), 3);
    other.SetMediaFile(Wide(VideoClip()), 3);
    // The two hosts are put in different view modes on purpose, zoom here and fit for the other,
    // so that it shows whose mode comes back.
    m_host.SetZoomScale(2.0);
    other.FitWindow(true);

    m_host.FullScreenView(1);
    EXPECT_EQ(VIEW_MODE_FIT, m_host.m_pVideoWnd->GetViewMode());
    // This 2 is the view mode that was in force before full screen, and not the zoom scale, which
    // is also 2 here. Leaving full screen brings this mode back.
    EXPECT_EQ(2, g_nSavedViewMode);
    m_host.FullScreenView(0);
    EXPECT_EQ(VIEW_MODE_ZOOM, m_host.m_pVideoWnd->GetViewMode());
    EXPECT_DOUBLE_EQ(2.0, m_host.m_pVideoWnd->GetZoomScale());

    // The saved mode is one value for every host: the last one to enter full screen wins.
    m_host.FullScreenView(1);
    other.FullScreenView(1);
    // The first host saved zoom, then the second overwrote it with fit. The first one therefore
    // leaves full screen in fit mode, although it entered in zoom.
    m_host.FullScreenView(0);
    EXPECT_EQ(VIEW_MODE_FIT, m_host.m_pVideoWnd->GetViewMode());
    other.FullScreenView(0);
    other.DestroyWindow();
}

TEST_F(HostTest, MouseRectangleNotificationsInFullScreen) {
    CreateHost();
    m_host.SetMouseEventRect(CRect(0, 400, 800, 600));
    m_host.OnMouseMove(0, CPoint(10, 450));
    EXPECT_EQ(0u, m_frame.Count(UM_MOUSE_RECT));  // outside full screen nothing is sent
    m_host.FullScreenView(1);
    struct Step {
        CPoint point;
        // The counts grow when the pointer crosses the edge and not on every move: the second step
        // stays inside and adds nothing. Left and top edges belong to the rectangle, right and
        // bottom do not, so (0,400) is inside while (800,450) and (799,600) are outside.
        size_t inside, outside;  // counts after the move
    } steps[] = {
        {CPoint(10, 450), 1, 0}, {CPoint(700, 599), 1, 0}, {CPoint(10, 300), 1, 1},
        {CPoint(0, 400), 2, 1},  {CPoint(800, 450), 2, 2}, {CPoint(799, 600), 2, 2},
    };
    for (const Step& s : steps) {
        // The counts are read straight after the call with no pump between, so the notification
        // has to be delivered before OnMouseMove returns.
        m_host.OnMouseMove(0, s.point);
        EXPECT_EQ(s.inside, m_frame.Count(UM_MOUSE_RECT, 1)) << s.point.x << "," << s.point.y;
        EXPECT_EQ(s.outside, m_frame.Count(UM_MOUSE_RECT, 0)) << s.point.x << "," << s.point.y;
    }
    m_host.FullScreenView(0);
}

TEST_F(HostTest, EscapeAndButtonsReachTheApplication) {
    CreateHost();
    m_host.SetESCKeyMSGID(777);
    m_host.OnKeyDown(VK_ESCAPE, 1, 0);
    // Gives a posted command time to arrive; without it the count of 0 would hold even if one had
    // been queued.
    Pump(20);
    EXPECT_EQ(0u, m_frame.Count(WM_COMMAND, 777));  // not in full screen

    m_host.FullScreenView(1);
    m_host.OnKeyDown(VK_ESCAPE, 1, 0);
    Pump(20);
    EXPECT_EQ(1u, m_frame.Count(WM_COMMAND, 777));
    m_host.OnLButtonDown(0, CPoint(30, 40));
    EXPECT_EQ(0u, m_frame.Count(WM_NCLBUTTONDOWN));  // no window drag in full screen
    m_host.FullScreenView(0);

    m_host.OnLButtonDown(0, CPoint(30, 40));
    // Outside full screen a left press is turned into a press on the caption of the parent, which
    // is how a window is dragged by its content.
    ASSERT_EQ(1u, m_frame.Count(WM_NCLBUTTONDOWN, HTCAPTION));
    auto it = std::find_if(m_frame.log.begin(), m_frame.log.end(),
                           [](const CRecorder::Message& m) { return m.message == WM_NCLBUTTONDOWN; });
    // The point travels packed, y in the high word and x in the low one: (30,40) gives 40 x 65536
    // + 30 = 2621470.
    EXPECT_EQ((40 << 16) | 30, static_cast<int>(it->lParam));

    m_host.OnRButtonDown(0, CPoint(5, 5));
    EXPECT_EQ(1u, m_frame.Count(UM_RBUTTON_NOTIFY, 2));
    m_host.SetESCKeyMSGID(0);
    m_host.FullScreenView(1);
    m_host.OnKeyDown(VK_ESCAPE, 1, 0);
    Pump(20);
    // With an id of 0 Escape sends no command even in full screen; the one counted here is from
    // the earlier id 777.
    EXPECT_EQ(1u, m_frame.Count(WM_COMMAND));
    m_host.FullScreenView(0);
}

TEST_F(HostTest, MouseMoveOverTheVisualizationReachesTheParentTwice) {
    CreateHost();
    m_host.SetMediaFile(Wide(AudioClip()), 4);
    ASSERT_TRUE(m_host.m_pVisualWnd && m_host.m_pVisualWnd->IsWindowVisible());
    Pump(50);
    // Drops what opening and showing produced, after a pump has let it arrive, so the counts below
    // belong to the injected input.
    m_frame.log.clear();
    zp::automation::MouseMove(m_frame.GetSafeHwnd(), 200, 200);
    Pump(100);
    // One injected move is recorded twice by the frame. A change in how the children forward mouse
    // messages would alter this number.
    EXPECT_EQ(2u, m_frame.Count(WM_MOUSEMOVE));
    // A right click on it yields one notification at the host's parent.
    zp::automation::Click(m_frame.GetSafeHwnd(), 1, 200, 200);
    Pump(100);
    EXPECT_EQ(1u, m_frame.Count(UM_RBUTTON_NOTIFY, 2));
}

TEST_F(HostTest, UncoveredHostPaintsBlackAndStripPaintMatchesFullPaint) {
    CreateHost();
    m_host.SetMediaFile(CString(), 3);  // hides every child
    m_host.Invalidate(FALSE);
    Pump(50);
    // Starts at a value other than black, so a read that left it untouched could not pass for a
    // black pixel.
    COLORREF c = 1;
    ASSERT_TRUE(zp::automation::PixelAt(m_frame.GetSafeHwnd(), 400, 300, c));
    EXPECT_EQ(RGB(0, 0, 0), c);

    // Paint white over it, then let the host repaint a strip only: the strip turns black and the
    // rest stays as it was.
    {
        // The inner block releases the DC before the host is asked to repaint.
        CClientDC dc(&m_host);
        dc.FillSolidRect(0, 0, 800, 600, RGB(255, 255, 255));
    }
    // Rows 100 to 109. The probe at row 105 lies inside and must turn black; the one at row 120
    // lies outside and must keep its white, which a repaint of the whole window would destroy.
    CRect strip(0, 100, 800, 110);
    m_host.InvalidateRect(&strip, FALSE);
    Pump(50);
    ASSERT_TRUE(zp::automation::PixelAt(m_frame.GetSafeHwnd(), 400, 105, c));
    EXPECT_EQ(RGB(0, 0, 0), c);
    ASSERT_TRUE(zp::automation::PixelAt(m_frame.GetSafeHwnd(), 400, 120, c));
    EXPECT_EQ(RGB(255, 255, 255), c);
}

namespace {
// Exposes the buffer of the off-screen DC.
class CProbeDC : public COffscreenDC {
public:
    using COffscreenDC::COffscreenDC;
    // A size of 0 by 0 means that no bitmap was made, which is the expected answer when drawing
    // goes straight to the target.
    CSize BufferSize() {
        BITMAP bm{};
        if (!m_bmpBuffer.GetSafeHandle() || !m_bmpBuffer.GetBitmap(&bm)) return CSize(0, 0);
        return CSize(bm.bmWidth, bm.bmHeight);
    }
    CRect Area() const { return m_rcArea; }
    BOOL Offscreen() const { return m_bOffscreen; }
};
}  // namespace

TEST_F(HostTest, OffscreenBufferCoversTheClipBoxAndPrinterDcStaysValid) {
    CClientDC client(&m_frame);
    // The clip box is 100 wide and 10 high, and the buffer must have that size and not the size of
    // the window. Drawing still uses the window's own coordinates, from (10,20).
    client.IntersectClipRect(10, 20, 110, 30);
    {
        // The block ends the object before the pixel is read, so the test covers the copy to the
        // window as well as the drawing.
        CProbeDC dc(&client);
        EXPECT_TRUE(dc.Offscreen());
        EXPECT_EQ(CRect(10, 20, 110, 30), dc.Area());
        EXPECT_EQ(CSize(100, 10), dc.BufferSize());
        dc.FillSolidRect(10, 20, 100, 10, RGB(0, 255, 0));
    }
    COLORREF c = 0;
    ASSERT_TRUE(zp::automation::PixelAt(m_frame.GetSafeHwnd(), 50, 25, c));
    EXPECT_EQ(RGB(0, 255, 0), c);

    HDC hPrinter = zp::CreatePrinterDC(u"test printer");
    ASSERT_TRUE(hPrinter);
    CDC printer;
    printer.Attach(hPrinter);
    printer.m_bPrinting = TRUE;
    {
        CProbeDC dc(&printer, nullptr, FALSE);
        EXPECT_FALSE(dc.Offscreen());
        EXPECT_EQ(CSize(0, 0), dc.BufferSize());
        dc.FillSolidRect(0, 0, 10, 10, RGB(1, 2, 3));
    }
    // The drawing object is gone by now, and the printer DC it worked on must still answer.
    EXPECT_EQ(DT_RASPRINTER, GetDeviceCaps(hPrinter, TECHNOLOGY));
    // Detached first, so that the CDC destructor does not delete a handle that the next line
    // deletes.
    printer.Detach();
    DeleteDC(hPrinter);
}

// The speed the host set holds through a pause and a play, and the video really plays at it; a new
// file starts at the normal rate.
TEST_F(HostTest, TheSpeedSetHoldsAcrossPauseAndPlayUntilTheNextFile) {
    CreateHost();
    // Six seconds leave ample room: even at double speed the test uses up far less, so the end of
    // the clip cannot disturb the measurement.
    const CString clip = Wide(VideoClip(6.0));
    ASSERT_EQ(0, m_host.SetMediaFile(clip, 3));
    CMPPlayWnd& video = *m_host.m_pVideoWnd;
    // Both helpers fetch m_pSeeking at the time of the call, so after the second open they ask the
    // interface that is current then.
    auto rate = [&] {
        double r = 0;
        video.m_pSeeking->GetRate(&r);
        return r;
    };
    auto position = [&] {
        LONGLONG pos = 0;
        video.m_pSeeking->GetCurrentPosition(&pos);
        return pos;
    };
    m_host.MediaPlay();
    ASSERT_EQ(1, m_host.IsPlaying());
    EXPECT_EQ(0, m_host.SetSpeed(2.0f));
    // Pauses, and the next call resumes. The rate is checked after both, since resuming could
    // otherwise fall back to 1.
    m_host.MediaPlay();
    EXPECT_EQ(0, m_host.IsPlaying());
    m_host.MediaPlay();
    ASSERT_EQ(1, m_host.IsPlaying());
    EXPECT_DOUBLE_EQ(2.0, rate());
    // Media time runs at about twice the wall clock (a generous bound: faster than 1.5 times).
    const LONGLONG before = position();
    const DWORD start = GetTickCount();
    Pump(600);
    // 10000 units of 100 ns make one millisecond. Over 600 ms of wall time double speed gives
    // about 1200 ms of media, and the bound asks for more than 900.
    const double media = double(position() - before) / 1e4;
    const double wall = double(GetTickCount() - start);
    EXPECT_GT(media, 1.5 * wall) << media << " ms of media in " << wall << " ms";
    m_host.MediaStop();

    ASSERT_EQ(0, m_host.SetMediaFile(clip, 3));
    m_host.MediaPlay();
    ASSERT_EQ(1, m_host.IsPlaying());
    EXPECT_DOUBLE_EQ(1.0, rate());
    m_host.MediaStop();
}

// A 101 x 99 picture turned a quarter: the zoomed size reported is the turned picture's, whichever
// way and however often it is turned.
TEST_F(HostTest, TheZoomedSizeOfATurnedPhotoIsTheTurnedSize) {
    CreateHost();
    const std::string picture = zp::test::FfmpegFixture(
        "photo-101x99-rgb.png", {"-f", "lavfi", "-i", "color=c=red:s=101x99,format=rgb24", "-frames:v", "1"});
    ASSERT_FALSE(picture.empty());
    ASSERT_EQ(0, m_host.SetMediaFile(Wide(picture), 2));
    EXPECT_EQ(CSize(101, 99), m_host.SetZoomScale(1.0));
    // The turns add up: 90 gives 99x101, another 90 gives 101x99 again, -90 swaps the sides, 180
    // keeps them, and 270 swaps them back. The sides differ by just 2, so a missed swap shows in
    // the exact comparison.
    struct Turn {
        int degrees;
        CSize size;  // after this turn
    } turns[] = {{90, {99, 101}}, {90, {101, 99}}, {-90, {99, 101}}, {180, {99, 101}}, {270, {101, 99}}};
    for (const Turn& t : turns) {
        EXPECT_EQ(0, m_host.RotateView(t.degrees));
        EXPECT_EQ(t.size, m_host.SetZoomScale(1.0)) << t.degrees;
        EXPECT_EQ(CSize(t.size.cx * 2, t.size.cy * 2), m_host.SetZoomScale(2.0)) << t.degrees;
        // Zooming about a point must report the same size as SetZoomScale; the point has no
        // influence on it.
        EXPECT_EQ(CSize(t.size.cx * 2, t.size.cy * 2), m_host.ZoomAtPoint(2.0, CPoint(10, 10))) << t.degrees;
    }
    // A new picture starts from its own size.
    ASSERT_EQ(0, m_host.SetMediaFile(Wide(picture), 2));
    EXPECT_EQ(CSize(101, 99), m_host.SetZoomScale(1.0));
}

// Bitmap handles given with SetVisualImages show in the visualization window whether it is made
// by SetMediaFile for a sound file or already exists.
TEST_F(HostTest, VisualImagesGivenAsHandlesShowInTheVisualization) {
    auto Bitmap = [](COLORREF colour) {
        std::uint32_t* bits = nullptr;
        HBITMAP bitmap = zp::test::CreateDib32(60, 40, &bits);
        // A failed creation leaves bits null and the loop does not run.
        for (int i = 0; bits && i < 60 * 40; ++i) bits[i] = zp::test::DibPixel(colour);
        return bitmap;
    };
    auto CentreColour = [&] {
        // Pumping comes first so that the pending paint is done before the pixel is read.
        Pump(100);
        CRect rc;
        m_host.m_pVisualWnd->GetWindowRect(&rc);
        // The window's rectangle is in screen coordinates, while the pixel is addressed within the
        // frame.
        m_frame.ScreenToClient(&rc);
        COLORREF colour = CLR_INVALID;
        zp::automation::PixelAt(m_frame.GetSafeHwnd(), rc.CenterPoint().x, rc.CenterPoint().y, colour);
        return colour;
    };
    CreateHost();
    m_host.SetVisualImages(Bitmap(RGB(0, 160, 0)), Bitmap(RGB(200, 0, 0)));
    // Creation with the default type makes no visualization, so the host has to hold the handles
    // until the sound file below makes the window.
    ASSERT_FALSE(m_host.m_pVisualWnd);
    ASSERT_EQ(0, m_host.SetMediaFile(Wide(AudioClip()), 4));
    ASSERT_TRUE(m_host.m_pVisualWnd);
    m_host.m_pVisualWnd->Invalidate(FALSE);
    EXPECT_EQ(RGB(0, 160, 0), CentreColour()) << "the background given is not shown";

    // Given again once the window exists, new handles show at once.
    m_host.SetVisualImages(Bitmap(RGB(0, 0, 170)), Bitmap(RGB(200, 0, 0)));
    m_host.m_pVisualWnd->Invalidate(FALSE);
    EXPECT_EQ(RGB(0, 0, 170), CentreColour());
}

// A photo that is refused gives its reason through GetErrorCode; a FIFO named as a picture is
// refused at once, as a file that cannot be read, instead of blocking the open.
TEST_F(HostTest, RefusedPhotoGivesItsReasonAsTheErrorCode) {
    CreateHost();
    // Names of this process alone: other runs of the suite may share the folder.
    const std::string tag = std::to_string(::getpid());
    const std::string fifo = testing::TempDir() + "host-photo-fifo-" + tag + ".jpg";
    const std::string words = testing::TempDir() + "host-photo-words-" + tag + ".png";
    ::unlink(fifo.c_str());
    // mkfifo fails on a name that already exists, hence the removal just before it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    { std::ofstream(words) << "not a picture"; }
    m_host.SetMediaFile(Wide(testing::TempDir() + "missing-photo.jpg"), 2);
    EXPECT_EQ(static_cast<unsigned long>(ZORBEL_PHOTO_ERROR_FILE), m_host.GetErrorCode());
    // A writer that unblocks a reader stuck in the open, so that a fault fails here instead of hanging.
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        // Runs for at most 3 s in steps of 10 ms. It stays idle for the first 2 s, so it cannot
        // help an open that works properly, and then offers a writer on every step.
        for (int i = 0; i < 300 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (i >= 200) {
                // Without a reader a non-blocking open for writing fails at once, so this thread
                // never gets stuck itself.
                int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        }
    });
    const auto start = std::chrono::steady_clock::now();
    m_host.SetMediaFile(Wide(fifo), 2);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    rescue.join();
    // The limit lies below the 2 s after which the writer appears, so an open that had to be freed
    // fails here.
    EXPECT_LT(seconds, 1.5) << "SetMediaFile waited on the FIFO";
    EXPECT_EQ(static_cast<unsigned long>(ZORBEL_PHOTO_ERROR_FILE), m_host.GetErrorCode());
    m_host.SetMediaFile(Wide(words), 2);
    EXPECT_EQ(static_cast<unsigned long>(ZORBEL_PHOTO_ERROR_FORMAT), m_host.GetErrorCode());
    // A 1 x 1 bitmap: a picture that loads clears the code.
    const std::string bmp = testing::TempDir() + "host-photo-dot-" + tag + ".bmp";
    {
        const unsigned char dot[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0,
                                       1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0};
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before the host opens it.
        std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(dot), sizeof dot);
    }
    m_host.SetMediaFile(Wide(bmp), 2);
    EXPECT_EQ(0u, m_host.GetErrorCode());
    ::unlink(fifo.c_str());
    ::unlink(words.c_str());
    ::unlink(bmp.c_str());
}
