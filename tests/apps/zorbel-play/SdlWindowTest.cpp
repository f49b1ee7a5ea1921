// zorbel-play's main window on a real X server through SDL2: it opens as a real window, what it
// presents shows the control bar, and the Space key toggles play. The test starts its own Xvfb on
// a free display number and is skipped when Xvfb is not installed.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "AppFixture.h"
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

    // The colour the display presented at a point of a window's client area.
    COLORREF PresentedAt(HWND hWnd, int x, int y) {
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        if (!zp::automation::ReadPresentedPixels(m_hFrame, pixels, width, height)) return CLR_INVALID;
        POINT pt = SurfacePoint(hWnd, x, y);
        if (pt.x < 0 || pt.y < 0 || pt.x >= width || pt.y >= height) return CLR_INVALID;
        std::uint32_t p = pixels[static_cast<size_t>(pt.y) * static_cast<size_t>(width) + static_cast<size_t>(pt.x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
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

}  // namespace
