// A viewer inside an X window of the test's own, as a toolkit host gives it one, on an Xvfb the
// test starts: the viewer's window is a child of the host's, X's own image of the screen shows
// the picture there, it follows the host window's size, repaints after being covered, a click
// inside it comes back as an event, and the host window going first breaks nothing.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <afxwin.h>
#include <objbase.h>
#include <zpnative.h>

#include "XvfbServer.h"
#include "ZorbelPlayWnd.h"
#include "media_fixtures.h"
#include "zorbel_viewer.h"

// Passed to posix_spawn so that xdotool inherits the DISPLAY value that SetUp puts in the
// environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Polls about every 20 ms, because X requests and the viewer's drawing take effect some time after
// the call. The condition runs on the caller's thread and may do work itself, such as pumping
// messages. It is tried once more after the deadline, so a change during the last sleep still
// counts.
bool Eventually(const std::function<bool()>& ok, int timeoutMs = 5000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ok();
}

// Compares blue, green and red separately and allows a difference of 40 in each: 0xFF against 0xD7
// passes, against 0xD6 it fails. Bits above the low 24 are ignored, so the 0xFFFFFFFF of a failed
// ScreenColour read compares as white.
bool NearColour(unsigned got, unsigned want) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((got >> s) & 255) - int((want >> s) & 255)) > 40) return false;
    return true;
}

// Plays the part of the toolkit host: over its own X connection it creates the host window,
// resizes or destroys it, and reads the screen back. The viewer is driven through its API and
// receives only the host's window id, so most results are polled with Eventually.
class EmbedTest : public testing::Test {
protected:
    void SetUp() override {
        // TearDown also runs after a skip, which is why it checks both the viewer and the
        // connection for null.
        if (m_xvfb.Display().empty()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        // Set before any viewer exists, since the viewer is given no display name. The change
        // applies to the whole process and to the programs it starts.
        setenv("DISPLAY", m_xvfb.Display().c_str(), 1);
        m_conn = xcb_connect(m_xvfb.Display().c_str(), nullptr);
        // xcb_connect does not return null on failure but a connection in an error state, so that
        // state has to be asked for.
        ASSERT_FALSE(xcb_connection_has_error(m_conn));
        // Points into data owned by the connection, so it is valid only until xcb_disconnect.
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_host = xcb_generate_id(m_conn);
        // X reads these values in the order of the mask bits, not of the mask expression:
        // background pixel first, then event mask.
        const std::uint32_t values[] = {0x202020, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_host, m_screen->root, kHostX, kHostY, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        xcb_map_window(m_conn, m_host);
        // xcb buffers requests. Without the flush the server might not know the window yet when
        // its id is given to the viewer.
        xcb_flush(m_conn);
        const std::string clip = [] {
            zp::test::ClipSpec spec;
            spec.picture = zp::test::Picture::Quadrants;
            return zp::test::MediaClip(spec);
        }();
        // Takes a single frame of the clip as a still picture. An empty path means that it could
        // not be made.
        m_png = zp::test::FfmpegFixture("capi-embed-quadrants.png", {"-i", clip, "-frames:v", "1"});
        ASSERT_FALSE(m_png.empty());
    }
    // The viewer goes before the connection, because closing the connection makes the server
    // destroy the host window and everything inside it. A test that destroys the viewer itself
    // must set m_viewer to null.
    void TearDown() override {
        if (m_viewer) {
            EXPECT_EQ(zorbel_viewer_destroy(m_viewer), ZORBEL_OK);
        }
        if (m_conn) xcb_disconnect(m_conn);
    }

    // The colour X shows at a screen point, as 0xRRGGBB.
    unsigned ScreenColour(int x, int y) {
        // Reads from the root window, so the result is what the screen shows at that point,
        // whichever window drew it. Waiting for the reply also sends any requests still buffered.
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            m_conn, xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, static_cast<std::int16_t>(x),
                                  static_cast<std::int16_t>(y), 1, 1, ~0u),
            nullptr);
        // A value outside 0xRRGGBB marks a failed read.
        if (!r) return 0xFFFFFFFF;
        const std::uint8_t* p = xcb_get_image_data(r);
        // The pixel's bytes arrive as blue, green, red.
        const unsigned c = (unsigned(p[2]) << 16) | (unsigned(p[1]) << 8) | p[0];
        // xcb replies are allocated with malloc and belong to the caller.
        std::free(r);
        return c;
    }
    // The picture's four quarters at the host window's size.
    bool ShowsQuadrants(int width, int height) {
        // Samples the centre of each quarter, far from the edges where scaling blends colours. For
        // 400 x 300 these are x 100 and 300, y 75 and 225. q counts top left, top right, bottom
        // left, bottom right.
        const int qx[2] = {width / 4, width * 3 / 4}, qy[2] = {height / 4, height * 3 / 4};
        for (int q = 0; q < 4; ++q)
            if (!NearColour(ScreenColour(kHostX + qx[q % 2], kHostY + qy[q / 2]), zp::test::QuadrantColour(q)))
                return false;
        return true;
    }
    // Gives 0, which is no window id, when the window does not exist.
    xcb_window_t ParentOf(xcb_window_t w) {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, w), nullptr);
        const xcb_window_t p = r ? r->parent : 0;
        std::free(r);
        return p;
    }
    // Gives {0, 0} when the window does not exist, so polling it simply goes on.
    std::pair<int, int> SizeOf(xcb_window_t w) {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, w), nullptr);
        std::pair<int, int> s = g ? std::pair<int, int>{g->width, g->height} : std::pair<int, int>{0, 0};
        std::free(g);
        return s;
    }
    void OpenPicture() {
        ASSERT_EQ(zorbel_viewer_create(m_host, &m_viewer), ZORBEL_OK);
        ASSERT_EQ(zorbel_viewer_open(m_viewer, m_png.c_str(), ZORBEL_TYPE_PHOTO), ZORBEL_OK);
    }

    static constexpr int kHostX = 50;
    static constexpr int kHostY = 40;
    // Constructed with the fixture, so the display name is known when SetUp runs, and destroyed
    // after TearDown has closed the connection.
    zp::test::XvfbServer m_xvfb;
    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_host = 0;
    std::string m_png;
    zorbel_viewer* m_viewer = nullptr;
};

TEST_F(EmbedTest, ThePictureShowsInsideTheHostWindowAndFollowsItsSize) {
    OpenPicture();
    unsigned long child = 0;
    ASSERT_EQ(zorbel_viewer_get_native_window(m_viewer, &child), ZORBEL_OK);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(ParentOf(static_cast<xcb_window_t>(child)), m_host);
    EXPECT_TRUE(Eventually([&] { return ShowsQuadrants(400, 300); })) << std::hex << ScreenColour(kHostX + 100, kHostY + 75);

    const std::uint32_t size[] = {200, 160};
    xcb_configure_window(m_conn, m_host, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(m_conn);
    // Only the host window was resized; no size call was made on the viewer, so it has to notice
    // the change itself.
    EXPECT_TRUE(Eventually([&] {
        int w = 0, h = 0;
        zorbel_viewer_get_size(m_viewer, &w, &h);
        return w == 200 && h == 160;
    }));
    EXPECT_EQ(SizeOf(static_cast<xcb_window_t>(child)), (std::pair<int, int>{200, 160}));
    EXPECT_TRUE(Eventually([&] { return ShowsQuadrants(200, 160); })) << std::hex << ScreenColour(kHostX + 50, kHostY + 40);

    // The host's own size call on the viewer, as zorbel_viewer_set_size gives it.
    ASSERT_EQ(zorbel_viewer_set_size(m_viewer, 120, 100), ZORBEL_OK);
    // The host is still 200 x 160, so this size can only come from the explicit call.
    EXPECT_TRUE(Eventually([&] { return SizeOf(static_cast<xcb_window_t>(child)) == std::pair<int, int>{120, 100}; }));
}

TEST_F(EmbedTest, ItRepaintsAfterBeingCovered) {
    OpenPicture();
    ASSERT_TRUE(Eventually([&] { return ShowsQuadrants(400, 300); }));
    // A window of another client over it, then gone: X exposes the viewer, which draws again.
    xcb_window_t cover = xcb_generate_id(m_conn);
    // The second value is override-redirect, which lets the window be mapped exactly where asked,
    // without a window manager stepping in.
    const std::uint32_t values[] = {0x00FFFF, 1};
    // From (0, 0) to (600, 500) it covers the whole host window, which spans 50 to 450 and 40 to
    // 340.
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, cover, m_screen->root, 0, 0, 600, 500, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_conn, cover);
    xcb_flush(m_conn);
    // Must be seen before the cover is removed; otherwise the last check could pass on the picture
    // drawn before it was covered.
    ASSERT_TRUE(Eventually([&] { return NearColour(ScreenColour(kHostX + 100, kHostY + 75), 0x00FFFF); }));
    xcb_destroy_window(m_conn, cover);
    xcb_flush(m_conn);
    EXPECT_TRUE(Eventually([&] { return ShowsQuadrants(400, 300); })) << std::hex << ScreenColour(kHostX + 100, kHostY + 75);
}

TEST_F(EmbedTest, AClickInsideComesBackAsAnEvent) {
    const std::string xdotool = zp::test::FindInPath("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    OpenPicture();
    ASSERT_TRUE(Eventually([&] { return ShowsQuadrants(400, 300); }));
    // The viewer fills the host, so screen point (50 + 123, 40 + 45) = (173, 85) must come back as
    // (123, 45) in its own coordinates. The strings have to outlive argv, which only points into
    // them.
    const std::string x = std::to_string(kHostX + 123), y = std::to_string(kHostY + 45);
    // --sync makes xdotool wait for the pointer to arrive before it clicks.
    const char* argv[] = {xdotool.c_str(), "mousemove", "--sync", x.c_str(), y.c_str(), "click", "1", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, xdotool.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    bool down = false, up = false;
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!(down && up) && Clock::now() < end) {
        // Zeroed on each round, so no values of an earlier event are carried over. Other kinds of
        // event are skipped.
        zorbel_event ev{};
        ASSERT_EQ(zorbel_viewer_wait_event(m_viewer, 100, &ev), ZORBEL_OK);
        if (ev.id != ZORBEL_EVENT_MOUSE || ev.button != ZORBEL_BUTTON_LEFT) continue;
        EXPECT_EQ(ev.x, 123);
        EXPECT_EQ(ev.y, 45);
        down |= ev.action == ZORBEL_MOUSE_DOWN;
        up |= ev.action == ZORBEL_MOUSE_UP;
    }
    EXPECT_TRUE(down);
    EXPECT_TRUE(up);

    // The click gave the viewer the keyboard: ESC comes as a key and as ESCAPE; a second pair of
    // clicks in quick succession is a double click.
    auto run = [&](std::vector<const char*> args) {
        // By convention the first argument is the program itself, and posix_spawn needs a null
        // pointer to end the list.
        args.insert(args.begin(), xdotool.c_str());
        args.push_back(nullptr);
        pid_t p = -1;
        ASSERT_EQ(posix_spawn(&p, xdotool.c_str(), nullptr, nullptr, const_cast<char**>(args.data()), environ), 0);
        int st = 0;
        waitpid(p, &st, 0);
    };
    run({"key", "Escape"});
    // The pointer has not moved since the first click, so the double click is expected at the same
    // (123, 45).
    run({"click", "--repeat", "2", "--delay", "50", "1"});
    bool key = false, escape = false, dbl = false;
    const auto end2 = Clock::now() + std::chrono::seconds(5);
    // One loop gathers all three, because they share one event stream and reading for one alone
    // would throw the others away.
    while (!(key && escape && dbl) && Clock::now() < end2) {
        zorbel_event ev{};
        ASSERT_EQ(zorbel_viewer_wait_event(m_viewer, 100, &ev), ZORBEL_OK);
        key |= ev.id == ZORBEL_EVENT_KEY && ev.key == 27 && ev.key_down;
        escape |= ev.id == ZORBEL_EVENT_ESCAPE;
        if (ev.id == ZORBEL_EVENT_DOUBLE_CLICK) {
            dbl = true;
            EXPECT_EQ(ev.x, 123);
            EXPECT_EQ(ev.y, 45);
        }
    }
    EXPECT_TRUE(key);
    EXPECT_TRUE(escape);
    EXPECT_TRUE(dbl);
}

TEST_F(EmbedTest, TheHostWindowGoingFirstWhileAVideoPlaysBreaksNothing) {
    zp::test::ClipSpec spec;
    // Long enough that the video cannot reach its end during the two 300 ms waits, so the playing
    // state below is not a matter of timing.
    spec.seconds = 10.0;
    const std::string clip = zp::test::MediaClip(spec);
    ASSERT_EQ(zorbel_viewer_create(m_host, &m_viewer), ZORBEL_OK);
    ASSERT_EQ(zorbel_viewer_open(m_viewer, clip.c_str(), ZORBEL_TYPE_VIDEO), ZORBEL_OK);
    ASSERT_EQ(zorbel_viewer_play(m_viewer), ZORBEL_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // X destroys the children along with a window, so the viewer loses its own window here while
    // it is playing.
    xcb_destroy_window(m_conn, m_host);
    xcb_flush(m_conn);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int playing = 0;
    EXPECT_EQ(zorbel_viewer_is_playing(m_viewer, &playing), ZORBEL_OK);
    EXPECT_EQ(playing, 1);
    const auto start = Clock::now();
    EXPECT_EQ(zorbel_viewer_destroy(m_viewer), ZORBEL_OK);
    // Keeps TearDown from destroying the viewer a second time.
    m_viewer = nullptr;
    // The limit catches a shutdown that waits for something the vanished window can no longer
    // deliver.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 2000);
    // A window id that no longer exists is refused.
    zorbel_viewer* v = nullptr;
    EXPECT_EQ(zorbel_viewer_create(m_host, &v), ZORBEL_ERROR_DISPLAY);
}

TEST_F(EmbedTest, AViewerOfItsOwnIsATopLevelWindow) {
    ASSERT_EQ(zorbel_viewer_create(ZORBEL_PARENT_TOPLEVEL, &m_viewer), ZORBEL_OK);
    unsigned long own = 0;
    ASSERT_EQ(zorbel_viewer_get_native_window(m_viewer, &own), ZORBEL_OK);
    // A window manager could put a frame between the window and the root; the test starts none, so
    // the root is the direct parent.
    EXPECT_EQ(ParentOf(static_cast<xcb_window_t>(own)), m_screen->root);
    EXPECT_EQ(SizeOf(static_cast<xcb_window_t>(own)), (std::pair<int, int>{640, 480}));
}

// A C++ host of the class itself: its X window wrapped as a parent window of the platform.
TEST_F(EmbedTest, TheClassItselfLivesInAWrappedNativeWindow) {
    ::CoInitialize(nullptr);
    // An id that names no window must be refused with the same error as a bad window handle.
    EXPECT_EQ(::ZpWrapNativeWindow(0x7FFFFFF0ul), nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    HWND parent = ::ZpWrapNativeWindow(m_host);
    ASSERT_NE(parent, nullptr);
    // The wrapper has an X window of its own inside the host's, and the player becomes a child of
    // that wrapper.
    const auto own = static_cast<xcb_window_t>(::ZpGetNativeWindow(parent));
    EXPECT_EQ(ParentOf(own), m_host);
    RECT rc{};
    ::GetClientRect(parent, &rc);
    EXPECT_EQ(rc.right, 400);
    EXPECT_EQ(rc.bottom, 300);
    {
        // The inner scope ends the player's life before its parent is destroyed and before
        // CoUninitialize.
        CZorbelPlayWnd player;
        ASSERT_TRUE(player.Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(rc), CWnd::FromHandle(parent), 1));
        player.SetMediaFile(CString(m_png.c_str()), ZORBEL_MEDIA_PHOTO);
        // The player's window belongs to this thread, so its messages are handled only when the
        // test pumps them. Returning false lets the expression pump() || check go on to the check
        // each time.
        auto pump = [] {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            return false;
        };
        EXPECT_TRUE(Eventually([&] { return pump() || ShowsQuadrants(400, 300); }));
        // The wrapper keeps its child over its whole area when the host window changes size.
        const std::uint32_t size[] = {240, 200};
        xcb_configure_window(m_conn, m_host, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(m_conn);
        EXPECT_TRUE(Eventually([&] {
            // Pumped on every try, since the new size reaches the player through messages on this
            // thread.
            pump();
            CRect r;
            player.GetClientRect(&r);
            return r.Width() == 240 && r.Height() == 200;
        }));
        player.DestroyWindow();
    }
    EXPECT_TRUE(::DestroyWindow(parent));
    ::CoUninitialize();
}

}  // namespace
