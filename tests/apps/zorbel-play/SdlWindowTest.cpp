// zorbel-play's main window on a real X server through SDL2: it opens as a real window, what it
// presents shows the control bar, and the Space key toggles play. The test starts its own Xvfb on
// a free display number and is skipped when Xvfb is not installed.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "AppFixture.h"
#include "PresentedPixels.h"
#include "XvfbServer.h"
#include "media_fixtures.h"

namespace {

using zp::test::PumpUntil;

// One X server for the program; the display stays open while SDL uses it.
class XServerEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (zp::test::FindInPath("Xvfb").empty()) {
            m_problem = "Xvfb is not installed";
            return;
        }
        m_server = std::make_unique<zp::test::XvfbServer>();
        const std::string display = m_server->Display();
        if (display.empty()) {
            m_problem = "Xvfb did not start";
            return;
        }
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The display is chosen before any window exists.
        if (!zp::automation::UseBackend("sdl")) m_problem = "the SDL2 display does not open on Xvfb " + display;
        CoInitialize(nullptr);
    }
    void TearDown() override {
        CoUninitialize();
        m_server.reset();
    }
    const std::string& Problem() const { return m_problem; }
    bool XvfbMissing() const { return m_problem == "Xvfb is not installed"; }

private:
    std::unique_ptr<zp::test::XvfbServer> m_server;
    std::string m_problem;
};

auto* g_x = static_cast<XServerEnvironment*>(testing::AddGlobalTestEnvironment(new XServerEnvironment));

class ZorbelPlaySdl : public zp::test::AppWindowTest {
protected:
    void SetUp() override {
        if (g_x->XvfbMissing()) GTEST_SKIP() << g_x->Problem();
        ASSERT_TRUE(g_x->Problem().empty()) << g_x->Problem();
        ASSERT_EQ(zp::automation::BackendName(), "sdl");
        zp::test::ClipSpec spec;
        spec.seconds = 6.0;
        m_clip = zp::test::MediaClip(spec);
        ASSERT_FALSE(m_clip.empty());
        PlayOptions o;
        o.file = m_clip;
        o.width = 480;
        o.height = 320;
        o.sizeGiven = true;
        ASSERT_NE(Start(o), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return m_pFrame->Player().IsPlaying() == 1; }));
    }

    // What the real window shows, read from the display's own buffer after a present.
    using Shown = zp::test::Presented;

    // The colour the display presented at a point of a window's client area.
    COLORREF PresentedAt(HWND hWnd, int x, int y) {
        Shown s;
        if (!s.Read(m_hFrame)) return CLR_INVALID;
        return At(s, hWnd, x, y);
    }

    // Pumps until what the real window shows satisfies the condition (read after each present);
    // false after 20 s.
    bool PumpUntilShown(const std::function<bool(const Shown&)>& condition, int timeoutMs = 20000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Shown s;
            if (s.Read(m_hFrame) && condition(s)) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            zp::test::Pump(10);
        }
    }
    // The colour at a point of a window's client area in a shown frame (the frame's surface
    // coordinates are its client coordinates when it has no caption, as in full screen).
    COLORREF At(const Shown& s, HWND hWnd, int x, int y) const {
        const POINT pt = SurfacePoint(hWnd, x, y);
        return s.At(pt.x, pt.y);
    }
    // Pumps until the display presented the window n more times (the video keeps drawing).
    bool PumpPresents(std::uint64_t n) {
        const std::uint64_t target = zp::automation::PresentCount(m_hFrame) + n;
        return PumpUntil([&] { return zp::automation::PresentCount(m_hFrame) >= target; }, 20000);
    }
    // The video renderer's window: a visible grandchild of the host that another thread owns.
    HWND VideoWindow() const {
        for (HWND c = ::GetWindow(Host(), GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
            for (HWND g = ::GetWindow(c, GW_CHILD); g; g = ::GetWindow(g, GW_HWNDNEXT))
                if (::IsWindowVisible(g) && ::GetWindowThreadProcessId(g, nullptr) != ::GetCurrentThreadId()) return g;
        return nullptr;
    }
    // The pointer moved by the real window's system: an SDL motion event at a frame surface point.
    void PointerTo(int x, int y) {
        // The real window carries the frame's title (the file's name).
        WCHAR title[256] = {};
        ::GetWindowTextW(m_hFrame, title, 256);
        char utf8[1024] = {};
        ::WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, nullptr, nullptr);
        SDL_Window* real = nullptr;
        for (Uint32 id = 1; id < 64 && !real; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id))
                if (std::string(SDL_GetWindowTitle(w)) == utf8) real = w;
        ASSERT_NE(real, nullptr);
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.windowID = SDL_GetWindowID(real);
        ev.motion.x = x;
        ev.motion.y = y;
        SDL_PushEvent(&ev);
    }

    std::string m_clip;
};

TEST_F(ZorbelPlaySdl, OpensAsARealWindowThatShowsTheControlBar) {
    EXPECT_TRUE(zp::automation::HasRealWindow(m_hFrame));
    ASSERT_TRUE(PumpUntil([&] { return zp::automation::PresentCount(m_hFrame) > 0; }));
    // Let a few frames of the video reach the screen.
    zp::test::Pump(300);
    const CControlBar& bar = m_pFrame->Bar();
    const CRect rcPlay = bar.ButtonRect(ID_CTRL_PLAYPAUSE);
    const CRect rcSeek = bar.SeekRect();
    ASSERT_FALSE(rcPlay.IsRectEmpty());
    struct Probe {
        const char* what;
        POINT at;
        COLORREF colour;
    } const probes[] = {
        {"bar background", {2, CControlBar::Height() - 2}, RGB(32, 32, 36)},
        {"play button face", {rcPlay.left + 1, rcPlay.top + 1}, RGB(58, 58, 66)},
        {"pause glyph", {rcPlay.CenterPoint().x - 4, rcPlay.CenterPoint().y}, RGB(230, 230, 230)},
        {"seek bar track end", {rcSeek.right - 2, rcSeek.CenterPoint().y}, RGB(80, 80, 88)},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        // On the window's surface (what the automation reads) and on the real window.
        EXPECT_EQ(ColourAt(Bar(), p.at.x, p.at.y), p.colour);
        EXPECT_EQ(PresentedAt(Bar(), p.at.x, p.at.y), p.colour);
    }
    // The host above the bar shows the video, not the bar's colours.
    RECT rcHost{};
    ::GetClientRect(Host(), &rcHost);
    COLORREF centre = PresentedAt(Host(), rcHost.right / 2, rcHost.bottom / 2);
    EXPECT_NE(centre, RGB(32, 32, 36));
    EXPECT_NE(centre, CLR_INVALID);
    // A saved screenshot of the whole window.
    const std::string shot = testing::TempDir() + "/zorbel-play-sdl-" + std::to_string(::getpid()) + ".png";
    EXPECT_TRUE(zp::automation::SavePng(m_hFrame, shot));
    if (!std::getenv("ZP_KEEP_SHOT")) std::remove(shot.c_str());
}

TEST_F(ZorbelPlaySdl, SpaceTogglesPlay) {
    CZorbelPlayWnd& host = m_pFrame->Player();
    Key(VK_SPACE);
    EXPECT_EQ(host.IsPlaying(), 0);
    EXPECT_FALSE(m_pFrame->IsPlaying());
    Key(VK_SPACE);
    EXPECT_EQ(host.IsPlaying(), 1);
    EXPECT_TRUE(m_pFrame->IsPlaying());
    // The bar's play button follows: a triangle (no gap in the middle) while paused.
    Key(VK_SPACE);
    zp::test::Pump(100);
    const CRect rcPlay = m_pFrame->Bar().ButtonRect(ID_CTRL_PLAYPAUSE);
    EXPECT_EQ(PresentedAt(Bar(), rcPlay.CenterPoint().x, rcPlay.CenterPoint().y), RGB(230, 230, 230));
}

TEST_F(ZorbelPlaySdl, MenuStaysOnTheScreenOverThePlayingVideo) {
    HWND hVideo = VideoWindow();
    ASSERT_NE(hVideo, nullptr);
    RECT rcVideo{};
    ::GetWindowRect(hVideo, &rcVideo);
    // Open the menu with its corner inside the picture, so that the video plays under it.
    POINT corner{rcVideo.left + 20, rcVideo.top + 20};
    ::ScreenToClient(Host(), &corner);
    Click(Host(), 1, corner.x, corner.y);
    CContextMenu& menu = m_pFrame->Menu();
    ASSERT_TRUE(menu.IsOpen());
    ASSERT_EQ(m_pFrame->Player().IsPlaying(), 1);
    const HWND hMenu = menu.GetSafeHwnd();
    RECT rcMenu{};
    ::GetWindowRect(hMenu, &rcMenu);
    RECT overlap{};
    ASSERT_TRUE(::IntersectRect(&overlap, &rcMenu, &rcVideo)) << "the menu does not cover the picture";
    // Points of the menu that lie over the picture: its inner face left of the item text.
    POINT probe{std::max(overlap.left, rcMenu.left + 5), std::max(overlap.top, rcMenu.top + 8)};
    ::ScreenToClient(hMenu, &probe);
    ASSERT_LT(probe.x, 10) << "the probe would hit the item text";
    // However many video frames are drawn while it is open, the menu is what the screen shows.
    ASSERT_TRUE(PumpPresents(12));
    Shown shown;
    ASSERT_TRUE(shown.Read(m_hFrame));
    EXPECT_EQ(At(shown, hMenu, probe.x, probe.y), RGB(44, 44, 50));
    const CRect rcLast = menu.ItemRect(menu.Items().size() - 1);
    EXPECT_EQ(At(shown, hMenu, 5, rcLast.bottom - 2), RGB(44, 44, 50));
    EXPECT_EQ(m_pFrame->Player().IsPlaying(), 1);
    // Closed, the picture shows there again.
    Key(VK_ESCAPE);
    ASSERT_FALSE(menu.IsOpen());
    EXPECT_TRUE(PumpUntilShown([&](const Shown& s) { return At(s, hMenu, probe.x, probe.y) != RGB(44, 44, 50); }));
}

// The on-screen display, the list of keys and a button's tip are on the screen over the playing
// video, however many frames the video draws under them.
TEST_F(ZorbelPlaySdl, OverlaysStayOnTheScreenOverThePlayingVideo) {
    HWND hVideo = VideoWindow();
    ASSERT_NE(hVideo, nullptr);
    // Zoomed in, the picture covers the media area's top-left corner, where the on-screen
    // display stands.
    RECT rcHost{};
    ::GetWindowRect(Host(), &rcHost);
    const RECT corner{rcHost.left, rcHost.top, rcHost.left + 60, rcHost.top + 40};
    RECT rcVideo{};
    auto coversCorner = [&] {
        ::GetWindowRect(hVideo, &rcVideo);
        RECT both{};
        return ::IntersectRect(&both, &rcVideo, &corner) && ::EqualRect(&both, &corner);
    };
    for (int i = 0; i < 12 && !coversCorner(); ++i) {
        Key(VK_OEM_PLUS);
        PumpUntil([&] { return coversCorner(); }, 500);
    }
    ASSERT_TRUE(coversCorner()) << "the zoomed picture does not cover the corner";
    // A point of the overlay's 1-pixel inner band (never its text) that lies over the picture, in
    // the overlay's client coordinates.
    auto probeOver = [&](HWND hOverlay, POINT& probe) {
        RECT rc{};
        ::GetWindowRect(hOverlay, &rc);
        RECT overlap{};
        if (!::IntersectRect(&overlap, &rc, &rcVideo)) return false;
        if (rc.top + 1 >= overlap.top && rc.top + 1 < overlap.bottom)
            probe = {overlap.left + 1 - rc.left, 1};
        else if (rc.left + 1 >= overlap.left && rc.left + 1 < overlap.right)
            probe = {1, overlap.top + 1 - rc.top};
        else
            return false;
        return true;
    };
    auto shownAfterFrames = [&](HWND hOverlay, POINT probe, COLORREF colour, const std::function<bool()>& still) {
        // The box stays while its timer allows; a loaded machine may let it fade before enough
        // frames were drawn, so the check is of frames drawn while it still stood.
        if (!PumpPresents(8)) return false;
        Shown shown;
        if (!zp::automation::ReadPresentedPixels(m_hFrame, shown.pixels, shown.width, shown.height)) return false;
        return !still() || At(shown, hOverlay, probe.x, probe.y) == colour;
    };
    const COLORREF kBox = RGB(16, 16, 20);
    ASSERT_EQ(m_pFrame->Player().IsPlaying(), 1);

    // The on-screen display after a volume change.
    COsdWnd& osd = m_pFrame->Osd();
    Key(VK_DOWN);
    ASSERT_TRUE(osd.IsShown());
    POINT probe{};
    ASSERT_TRUE(probeOver(osd.GetSafeHwnd(), probe)) << "the display does not cover the picture";
    for (int tries = 0; tries < 5; ++tries) {
        Key(tries % 2 ? VK_DOWN : VK_UP);
        ASSERT_TRUE(shownAfterFrames(osd.GetSafeHwnd(), probe, kBox,
                                     [&] { return osd.Strength() == COsdWnd::kFadeTicks + 1; }))
            << "the video drew over the on-screen display";
    }

    // The list of keys stays until a key closes it.
    COsdWnd& keys = m_pFrame->KeyPanel();
    Key(VK_F1);
    ASSERT_TRUE(keys.IsShown());
    ASSERT_TRUE(probeOver(keys.GetSafeHwnd(), probe)) << "the list of keys does not cover the picture";
    EXPECT_TRUE(shownAfterFrames(keys.GetSafeHwnd(), probe, kBox, [] { return true; }))
        << "the video drew over the list of keys";
    Key(VK_F1);
    ASSERT_FALSE(keys.IsShown());

    // A button's tip, which stands above the bar, over the zoomed picture's lower edge.
    CRect rcButton = m_pFrame->Bar().ButtonRect(ID_CTRL_FULLSCREEN);
    MoveTo(Bar(), rcButton.CenterPoint().x, rcButton.CenterPoint().y);
    CTipWnd& tip = m_pFrame->Bar().Tip();
    ASSERT_TRUE(PumpUntil([&] { return tip.IsShown(); })) << "no tooltip";
    ASSERT_TRUE(probeOver(tip.GetSafeHwnd(), probe)) << "the tip does not cover the picture";
    EXPECT_TRUE(shownAfterFrames(tip.GetSafeHwnd(), probe, RGB(250, 246, 220), [&] { return tip.IsShown(); }))
        << "the video drew over the tooltip";
    EXPECT_EQ(m_pFrame->Player().IsPlaying(), 1);
}

TEST_F(ZorbelPlaySdl, FullScreenDuringPlaybackLeavesNoStaleBand) {
    Key('F');
    ASSERT_TRUE(m_pFrame->IsFullScreen());
    const SIZE screen{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    HWND hVideo = VideoWindow();
    ASSERT_NE(hVideo, nullptr);
    // Let the video go on in full screen for a while.
    ASSERT_TRUE(PumpUntilShown([&](const Shown& s) { return s.width == screen.cx && s.height == screen.cy; }));
    ASSERT_TRUE(PumpPresents(10));
    RECT rcVideo{};
    ::GetWindowRect(hVideo, &rcVideo);
    ASSERT_FALSE(::IsRectEmpty(&rcVideo));
    RECT rcHost{};
    ::GetClientRect(Host(), &rcHost);
    // Outside the picture the host is black everywhere: where the window's old picture and bar
    // were (the top-left corner of the surface), and right beside the picture's edges.
    const POINT origin = SurfacePoint(Host(), 0, 0);
    POINT hostOnScreen{0, 0};
    ::ClientToScreen(Host(), &hostOnScreen);
    std::string stale;
    auto blackAround = [&](const Shown& s) {
        for (int y = 0; y < rcHost.bottom; y += 3)
            for (int x = 0; x < rcHost.right; ++x) {
                const POINT sp{x + hostOnScreen.x, y + hostOnScreen.y};
                if (::PtInRect(&rcVideo, sp)) continue;
                const int px = x + origin.x, py = y + origin.y;
                if (px >= s.width || py >= s.height) continue;
                const std::uint32_t c = s.pixels[static_cast<size_t>(py) * static_cast<size_t>(s.width) + static_cast<size_t>(px)];
                if ((c & 0xFFFFFF) != 0) {
                    stale = std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(c & 0xFFFFFF) +
                            " beside the video window " + std::to_string(rcVideo.left) + "," +
                            std::to_string(rcVideo.top) + "-" + std::to_string(rcVideo.right) + "," +
                            std::to_string(rcVideo.bottom);
                    return false;
                }
            }
        return true;
    };
    Shown shown;
    ASSERT_TRUE(shown.Read(m_hFrame));
    EXPECT_TRUE(blackAround(shown)) << stale;
}

TEST_F(ZorbelPlaySdl, FullScreenBarComesBackWhenThePointerReachesTheBottomOverTheVideo) {
    Key('F');
    ASSERT_TRUE(m_pFrame->IsFullScreen());
    ASSERT_FALSE(m_pFrame->IsBarShown());
    HWND hVideo = VideoWindow();
    ASSERT_NE(hVideo, nullptr);
    RECT rcVideo{};
    ::GetWindowRect(hVideo, &rcVideo);
    const SIZE screen{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    // Over the picture (the renderer's window, served by its own thread) and beside it.
    struct Case {
        const char* what;
        POINT at;
    } cases[] = {
        {"over the video window", {(rcVideo.left + rcVideo.right) / 2, screen.cy - 4}},
        {"beside the picture", {rcVideo.left > 8 ? rcVideo.left / 2 : screen.cx / 2, screen.cy - 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointerTo(screen.cx / 2, screen.cy / 2);
        ASSERT_TRUE(PumpUntil([&] { return !m_pFrame->IsBarShown(); }, 20000));
        PointerTo(c.at.x, c.at.y);
        ASSERT_TRUE(PumpUntil([&] { return m_pFrame->IsBarShown(); }, 20000)) << "no UM_MOUSE_RECT at the bottom";
        // And the bar is what the screen shows there.
        EXPECT_TRUE(PumpUntilShown([&](const Shown& s) { return At(s, Bar(), 2, CControlBar::Height() - 2) == RGB(32, 32, 36); }));
    }
    PointerTo(screen.cx / 2, screen.cy / 3);
    EXPECT_TRUE(PumpUntil([&] { return !m_pFrame->IsBarShown(); }, 20000));
}

TEST_F(ZorbelPlaySdl, PlaybackPresentsOnlyThePartsThatChange) {
    // While the video plays, the presents copy the picture and the bar's moving parts, not the
    // whole window each time.
    RECT rcClient{};
    ::GetClientRect(m_hFrame, &rcClient);
    const long whole = static_cast<long>(rcClient.right) * rcClient.bottom;
    int small = 0;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(PumpPresents(1));
        long area = 0;
        for (const RECT& r : zp::automation::LastPresentedRects(m_hFrame)) area += (r.right - r.left) * (r.bottom - r.top);
        if (area > 0 && area * 2 < whole) ++small;
    }
    EXPECT_GE(small, 5);
    // Paused, the screen ends up the same as the window's surface.
    Key(VK_SPACE);
    ASSERT_EQ(m_pFrame->Player().IsPlaying(), 0);
    EXPECT_TRUE(PumpUntilShown([&](const Shown& s) { return s.MatchesSurface(m_hFrame); }));
}

}  // namespace
