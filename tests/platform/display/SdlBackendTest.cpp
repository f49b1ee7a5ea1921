// The SDL2 display on a real X server: this test starts its own Xvfb on a free display number and
// is skipped when Xvfb is not installed.
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "shellapi.h"
#include "windows.h"
#include "PresentedPixels.h"
#include "TimeScale.h"
#include "XvfbServer.h"
#include "zp/Automation.h"
#include "zp/crt.h"

namespace {

constexpr COLORREF kFrame = RGB(200, 40, 40);
constexpr COLORREF kChild = RGB(20, 180, 60);

std::vector<UINT> g_seen;
std::vector<std::u16string> g_dropped;
SIZE g_lastSize{};

LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc{};
        GetClientRect(h, &rc);
        HBRUSH b = CreateSolidBrush(GetDlgCtrlID(h) == 5 ? kChild : kFrame);
        FillRect(dc, &rc, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_KEYDOWN:
        g_seen.push_back(msg);
        g_seen.push_back(static_cast<UINT>(msg == WM_KEYDOWN ? w : static_cast<WPARAM>(l)));
        return 0;
    case WM_SIZE:
        g_lastSize = {LOWORD(l), HIWORD(l)};
        return 0;
    case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(w);
        WCHAR name[64];
        for (UINT i = 0; i < DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); ++i) {
            DragQueryFileW(drop, i, name, 64);
            g_dropped.emplace_back(name);
        }
        DragFinish(drop);
        return 0;
    }
    default: return DefWindowProcW(h, msg, w, l);
    }
}

// One Xvfb for the whole suite; SDL keeps its connection while the suite runs.
struct XServer {
    std::unique_ptr<zp::test::XvfbServer> server;
    std::string problem;

    void Start() {
        if (zp::test::FindInPath("Xvfb").empty()) {
            problem = "Xvfb is not installed";
            return;
        }
        server = std::make_unique<zp::test::XvfbServer>("1024x768x24");
        if (server->Display().empty()) {
            problem = "Xvfb did not start";
            return;
        }
        setenv("DISPLAY", server->Display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void Stop() { server.reset(); }
};

XServer g_x;

class SdlBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_x.Start(); }
    static void TearDownTestSuite() {
        zp::automation::UseBackend("headless");  // closes the X connection before the server goes
        g_x.Stop();
    }
    void SetUp() override {
        if (!g_x.problem.empty()) GTEST_SKIP() << g_x.problem;
        ASSERT_TRUE(zp::automation::UseBackend("sdl"));
        ASSERT_EQ(zp::automation::BackendName(), "sdl");

        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"ZpSdlTestWindow";
        RegisterClassW(&wc);
        m_frame = CreateWindowExW(WS_EX_ACCEPTFILES, u"ZpSdlTestWindow", u"zp sdl frame",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 50, 60, 200, 150, nullptr, nullptr,
                                  nullptr, nullptr);
        m_child = CreateWindowExW(0, u"ZpSdlTestWindow", u"", WS_CHILD | WS_VISIBLE, 40, 30, 80, 60, m_frame,
                                  reinterpret_cast<HMENU>(5), nullptr, nullptr);
        ASSERT_NE(m_child, nullptr);
        // Mapping a window on a loaded X server can take a while: wait until the real window
        // shows the paint, however long that takes, instead of pumping for a fixed time.
        ASSERT_TRUE(PumpUntilPresented([&](const Presented& p) {
            return p.At(5, 5) == kFrame && p.At(40 + 10, 30 + 10) == kChild;
        })) << "the frame's paint never reached the real window";
    }
    void TearDown() override {
        if (IsWindow(m_frame)) DestroyWindow(m_frame);
        zp::automation::PumpUntilIdle();
    }
    // The SDL window showing our frame, found by its title.
    SDL_Window* RealFrame() {
        for (Uint32 id = 1; id < 64; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id))
                if (std::string(SDL_GetWindowTitle(w)) == "zp sdl frame") return w;
        return nullptr;
    }
    // What the real window shows.
    using Presented = zp::test::Presented;
    // Pumps (as a message loop does) until what the real window shows satisfies the condition;
    // false after 20 s.
    bool PumpUntilPresented(const std::function<bool(const Presented&)>& condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            Presented p;
            if (p.Read(m_frame) && condition(p)) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            zp::automation::PumpFor(10);
        }
    }
    HWND m_frame{}, m_child{};
};

}  // namespace

TEST_F(SdlBackendTest, TopLevelWindowIsARealWindowShowingItsPaint) {
    ASSERT_TRUE(zp::automation::HasRealWindow(m_frame));
    EXPECT_FALSE(zp::automation::HasRealWindow(m_child));
    SDL_Window* real = RealFrame();
    ASSERT_NE(real, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(real) & SDL_WINDOW_SHOWN);
    int w = 0, h = 0;
    SDL_GetWindowSize(real, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    EXPECT_GT(zp::automation::PresentCount(m_frame), 0u);
    // Shown through the driver's own framebuffer, never a GL texture (a software rasteriser
    // without a GPU), in our own pixel layout, so a present is a plain copy.
    EXPECT_EQ(SDL_GetRenderer(real), nullptr);
    SDL_Surface* shown = SDL_GetWindowSurface(real);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->format->format == SDL_PIXELFORMAT_RGB888 || shown->format->format == SDL_PIXELFORMAT_ARGB8888)
        << SDL_GetPixelFormatName(shown->format->format);
    Presented presented;
    ASSERT_TRUE(presented.Read(m_frame));
    EXPECT_EQ(presented.At(5, 5), kFrame);
    EXPECT_EQ(presented.At(40 + 10, 30 + 10), kChild);
    EXPECT_EQ(presented.At(130, 100), kFrame);
    // Presents are paced by the refresh: many changes in a burst are shown far fewer times.
    auto before = zp::automation::PresentCount(m_frame);
    for (int i = 0; i < 50; ++i) {
        InvalidateRect(m_child, nullptr, FALSE);
        UpdateWindow(m_child);
    }
    ASSERT_TRUE(PumpUntilPresented([&](const Presented&) { return zp::automation::PresentCount(m_frame) > before; }));
    zp::automation::PumpUntilIdle();
    auto presents = zp::automation::PresentCount(m_frame) - before;
    EXPECT_LT(presents, 20u);
}

TEST_F(SdlBackendTest, SdlEventsBecomeMessages) {
    SDL_Window* real = RealFrame();
    ASSERT_NE(real, nullptr);
    Uint32 id = SDL_GetWindowID(real);
    g_seen.clear();
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.windowID = id;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = SDL_PRESSED;
    ev.button.x = 45;
    ev.button.y = 35;
    SDL_PushEvent(&ev);
    ev.type = SDL_MOUSEBUTTONUP;
    ev.button.state = SDL_RELEASED;
    SDL_PushEvent(&ev);
    SetFocus(m_frame);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = id;
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);
    key.type = SDL_KEYUP;
    SDL_PushEvent(&key);
    zp::automation::PumpFor(100);
    std::vector<UINT> expected = {WM_LBUTTONDOWN, static_cast<UINT>(MAKELPARAM(5, 5)), WM_KEYDOWN, VK_ESCAPE};
    EXPECT_EQ(g_seen, expected);

    // Resize by the system: the window follows with WM_SIZE.
    SDL_Event size{};
    size.type = SDL_WINDOWEVENT;
    size.window.windowID = id;
    size.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    size.window.data1 = 260;
    size.window.data2 = 170;
    SDL_PushEvent(&size);
    zp::automation::PumpFor(100);
    RECT rc{};
    GetClientRect(m_frame, &rc);
    EXPECT_EQ(rc.right, 260);
    EXPECT_EQ(rc.bottom, 170);
    EXPECT_EQ(g_lastSize.cx, 260);

    // Keys as SDL names them, on any layout or sent by a tool that names the symbol (xdotool's
    // "plus", "question"): the virtual key that carries that symbol.
    struct KeyCase {
        SDL_Keycode sym;
        UINT vk;
    } keys[] = {{SDLK_PLUS, VK_OEM_PLUS},     {SDLK_EQUALS, VK_OEM_PLUS},     {SDLK_KP_PLUS, VK_ADD},
                {SDLK_QUESTION, VK_OEM_2},    {SDLK_SLASH, VK_OEM_2},         {SDLK_UNDERSCORE, VK_OEM_MINUS},
                {SDLK_MINUS, VK_OEM_MINUS},   {SDLK_COLON, VK_OEM_1},         {SDLK_LESS, VK_OEM_COMMA},
                {SDLK_GREATER, VK_OEM_PERIOD}, {SDLK_QUOTEDBL, VK_OEM_7},     {SDLK_LEFTBRACKET, VK_OEM_4},
                {SDLK_RIGHTBRACKET, VK_OEM_6}, {SDLK_g, 'G'},                  {SDLK_0, '0'},
                {SDLK_F1, VK_F1},             {SDLK_PAGEDOWN, VK_NEXT}};
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(SDL_GetKeyName(k.sym));
        g_seen.clear();
        SDL_Event press{};
        press.type = SDL_KEYDOWN;
        press.key.windowID = id;
        press.key.keysym.sym = k.sym;
        SDL_PushEvent(&press);
        press.type = SDL_KEYUP;
        SDL_PushEvent(&press);
        zp::automation::PumpFor(20);
        EXPECT_EQ(g_seen, (std::vector<UINT>{WM_KEYDOWN, k.vk}));
    }

    // A dropped file.
    g_dropped.clear();
    SDL_Event drop{};
    drop.type = SDL_DROPBEGIN;
    drop.drop.windowID = id;
    SDL_PushEvent(&drop);
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup("/tmp/clip.mp4");
    SDL_PushEvent(&drop);
    drop.type = SDL_DROPCOMPLETE;
    drop.drop.file = nullptr;
    SDL_PushEvent(&drop);
    zp::automation::PumpFor(100);
    EXPECT_EQ(g_dropped, (std::vector<std::u16string>{u"/tmp/clip.mp4"}));

    // A dropped name that is not UTF-8 (Latin-1 "caf\xe9") comes back to the same bytes.
    g_dropped.clear();
    drop.type = SDL_DROPBEGIN;
    SDL_PushEvent(&drop);
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup("/tmp/caf\xe9.jpg");
    SDL_PushEvent(&drop);
    drop.type = SDL_DROPCOMPLETE;
    drop.drop.file = nullptr;
    SDL_PushEvent(&drop);
    zp::automation::PumpFor(100);
    ASSERT_EQ(g_dropped.size(), 1u);
    EXPECT_EQ(zp::NativePath(g_dropped[0].c_str()), "/tmp/caf\xe9.jpg");

    // Closing the real window closes ours.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = id;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    zp::automation::PumpFor(100);
    EXPECT_FALSE(IsWindow(m_frame));
    EXPECT_EQ(RealFrame(), nullptr);
}

TEST_F(SdlBackendTest, PresentsCopyWhatChangedAndTheScreenEndsEqualToTheSurface) {
    auto sameAsSurface = [&](const Presented& p) { return p.MatchesSurface(m_frame); };
    auto fill = [](HWND hwnd, RECT rc, COLORREF colour) {
        HDC dc = GetDC(hwnd);
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, &rc, b);
        DeleteObject(b);
        ReleaseDC(hwnd, dc);
    };
    constexpr COLORREF kBlue = RGB(10, 20, 230);
    ASSERT_TRUE(PumpUntilPresented(sameAsSurface));

    // One small change: the present after it copies that square and nothing else.
    fill(m_child, RECT{5, 5, 15, 15}, kBlue);
    ASSERT_TRUE(PumpUntilPresented([&](const Presented& p) { return p.At(40 + 10, 30 + 10) == kBlue; }));
    std::vector<RECT> rects = zp::automation::LastPresentedRects(m_frame);
    ASSERT_FALSE(rects.empty());
    long area = 0;
    for (const RECT& r : rects) {
        EXPECT_GE(r.left, 45);
        EXPECT_GE(r.top, 35);
        EXPECT_LE(r.right, 55);
        EXPECT_LE(r.bottom, 45);
        area += (r.right - r.left) * (r.bottom - r.top);
    }
    EXPECT_EQ(area, 100);

    // Changes scattered over the frame and the child in one burst, some presented and some not
    // yet when the next arrives: none is lost.
    const COLORREF colours[] = {RGB(250, 250, 0), RGB(0, 250, 250), RGB(250, 0, 250), RGB(90, 90, 90)};
    for (int i = 0; i < 12; ++i) {
        const int x = (i * 37) % 170, y = (i * 53) % 120;
        fill(i % 3 == 0 ? m_child : m_frame, RECT{x % 70, y % 50, x % 70 + 7, y % 50 + 5}, colours[i % 4]);
        if (i % 4 == 1) zp::automation::PumpFor(5);
    }
    EXPECT_TRUE(PumpUntilPresented(sameAsSurface)) << "a change never reached the real window";

    // A new size: the whole new surface is shown.
    SetWindowPos(m_frame, nullptr, 0, 0, 260, 170, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(PumpUntilPresented([&](const Presented& p) {
        return p.width == 260 && p.height == 170 && p.At(250, 160) == kFrame && sameAsSurface(p);
    }));
}

namespace {

// How many times the calling thread has gone to sleep since it started.
long SleepsOfThisThread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

}  // namespace

// The thread that owns real windows waits in the display's event wait: while nothing comes it
// sleeps (its voluntary context switches show how often it woke), also with every window hidden
// or gone, and it wakes at once for a message posted by another thread, a handle signalled and a timer due.
TEST_F(SdlBackendTest, TheWindowThreadSleepsInItsWaitAndWakesForWhatComes) {
    zp::automation::PumpFor(300);  // the mapping's events and presents are over
    const double slack = 400 * zp::test::TimeScale();
    constexpr long kIdleSleeps = 8;
    constexpr UINT kPosted = WM_APP + 9;
    struct Outcome {
        DWORD result;
        double ms;
        long sleeps;
    };
    auto wait = [](DWORD count, HANDLE* handles, DWORD timeoutMs, DWORD mask) {
        const long sleeps = SleepsOfThisThread();
        const auto start = std::chrono::steady_clock::now();
        Outcome o{MsgWaitForMultipleObjectsEx(count, handles, timeoutMs, mask, 0), 0, 0};
        o.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        o.sleeps = SleepsOfThisThread() - sleeps;
        return o;
    };
    auto later = [](std::function<void()> act) {
        return std::async(std::launch::async, [act] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            act();
        });
    };
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    {
        SCOPED_TRACE("nothing comes");
        Outcome o = wait(0, nullptr, 500, QS_ALLINPUT);
        EXPECT_EQ(o.result, static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_GE(o.ms, 495.0);
        EXPECT_LE(o.sleeps, kIdleSleeps) << "woke " << o.sleeps << " times in " << o.ms << " ms";
        o = wait(1, &event, 500, QS_ALLINPUT);
        EXPECT_EQ(o.result, static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_LE(o.sleeps, kIdleSleeps) << "woke " << o.sleeps << " times in " << o.ms << " ms, with a handle";
    }
    {
        SCOPED_TRACE("a message posted by another thread");
        HWND frame = m_frame;
        auto post = later([frame] { PostMessageW(frame, kPosted, 0, 0); });
        Outcome o = wait(1, &event, 10000, QS_ALLINPUT);
        post.get();
        EXPECT_EQ(o.result, static_cast<DWORD>(WAIT_OBJECT_0 + 1));
        EXPECT_LE(o.ms, 100 + slack);
        EXPECT_LE(o.sleeps, kIdleSleeps);
        zp::automation::PumpUntilIdle();
    }
    {
        SCOPED_TRACE("the handle signalled by another thread");
        auto signal = later([event] { SetEvent(event); });
        Outcome o = wait(1, &event, 10000, QS_ALLINPUT);
        signal.get();
        EXPECT_EQ(o.result, static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_LE(o.ms, 100 + slack);
        EXPECT_LE(o.sleeps, kIdleSleeps);
    }
    {
        SCOPED_TRACE("a timer due");
        ASSERT_EQ(SetTimer(m_frame, 9, 100, nullptr), 9u);
        Outcome o = wait(0, nullptr, 10000, QS_TIMER);
        KillTimer(m_frame, 9);
        EXPECT_EQ(o.result, static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_GE(o.ms, 90.0);
        EXPECT_LE(o.ms, 100 + slack);
        EXPECT_LE(o.sleeps, kIdleSleeps);
    }
    {
        // With no window shown, SDL's own wait would look for events every millisecond.
        SCOPED_TRACE("every window hidden");
        ShowWindow(m_frame, SW_HIDE);
        zp::automation::PumpFor(200);
        ASSERT_FALSE(SDL_GetWindowFlags(RealFrame()) & SDL_WINDOW_SHOWN);
        Outcome o = wait(0, nullptr, 500, QS_ALLINPUT);
        EXPECT_EQ(o.result, static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_LE(o.sleeps, kIdleSleeps) << "woke " << o.sleeps << " times in " << o.ms << " ms";
        HWND frame = m_frame;
        auto post = later([frame] { PostMessageW(frame, kPosted, 0, 0); });
        o = wait(0, nullptr, 10000, QS_POSTMESSAGE);
        post.get();
        EXPECT_EQ(o.result, static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_LE(o.ms, 100 + slack);
        EXPECT_LE(o.sleeps, kIdleSleeps);
    }
    {
        // Without any window SDL's own wait would look for events every millisecond.
        SCOPED_TRACE("every window destroyed");
        DestroyWindow(m_frame);
        zp::automation::PumpFor(100);
        ASSERT_EQ(RealFrame(), nullptr);
        Outcome o = wait(0, nullptr, 500, QS_ALLINPUT);
        EXPECT_EQ(o.result, static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_LE(o.sleeps, kIdleSleeps) << "woke " << o.sleeps << " times in " << o.ms << " ms";
        const DWORD self = GetCurrentThreadId();
        auto post = later([self] { PostThreadMessageW(self, kPosted, 0, 0); });
        o = wait(0, nullptr, 10000, QS_POSTMESSAGE);
        post.get();
        EXPECT_EQ(o.result, static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_LE(o.ms, 100 + slack);
        zp::automation::PumpUntilIdle();
    }
    CloseHandle(event);
}
