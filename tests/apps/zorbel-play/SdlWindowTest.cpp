// zorbel-play's main window on a real X server through SDL2: it opens as a real window, what it
// presents shows the control bar, and the Space key toggles play. The test starts its own Xvfb on
// a free display number and is skipped when Xvfb is not installed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "AppFixture.h"
#include "media_fixtures.h"

extern char** environ;

namespace {

using zp::test::PumpUntil;

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// One X server for the program; the display stays open while SDL uses it.
class XServerEnvironment : public testing::Environment {
public:
    void SetUp() override {
        std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty()) {
            m_problem = "Xvfb is not installed";
            return;
        }
        // Xvfb chooses a free display number and writes it to the pipe, so parallel runs never
        // share a server.
        int fds[2];
        if (::pipe(fds) != 0) {
            m_problem = "no pipe for Xvfb";
            return;
        }
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                              "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&m_pid, xvfb.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            m_pid = -1;
            m_problem = "Xvfb did not start";
            return;
        }
        std::string number;
        char ch = 0;
        while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        ::close(fds[0]);
        if (number.empty()) {
            m_problem = "Xvfb reported no display";
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The display is chosen before any window exists.
        if (!zp::automation::UseBackend("sdl")) m_problem = "the SDL2 display does not open on Xvfb :" + number;
        CoInitialize(nullptr);
    }
    void TearDown() override {
        CoUninitialize();
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }
    const std::string& Problem() const { return m_problem; }
    bool XvfbMissing() const { return m_problem == "Xvfb is not installed"; }

private:
    pid_t m_pid = -1;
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
