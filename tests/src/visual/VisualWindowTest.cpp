// The visualization window in the headless display: the sample callback's rules, the frames it
// starts (read back from the window's surface), the spectrum area, and Stop and destruction while
// a frame waits for the drawing lock.
#include <gtest/gtest.h>

#include <afxwin.h>
#include <dirent.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "MPPlayWnd.h"
#include "SpectrumLayout.h"
#include "VisualTestSupport.h"
#include "VsualizationWnd.h"
#include "zp/Automation.h"

using namespace visual_test;

namespace {

constexpr COLORREF kBackColour = RGB(40, 44, 52);
constexpr COLORREF kSentinel = RGB(200, 30, 30);
constexpr int kClientW = 400, kClientH = 200;

// Threads of this process, from /proc.
int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The count before a case: one thread started and joined first, so that threads a run-time starts
// with the first thread of the process (a sanitizer's helper) are there already.
int SettledThreadCount() {
    std::thread([] {}).join();
    return ThreadCount();
}

// Waits for a condition, pumping this thread's messages; false after the timeout.
template <class Pred>
bool WaitFor(Pred done, int timeoutMs = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        zp::automation::PumpUntilIdle(5);
        std::this_thread::yield();
    }
    return true;
}

// Holds g_csVisual on a thread of its own until released, as a long frame of another window would.
class LockHolder {
public:
    LockHolder() {
        m_thread = std::thread([this] {
            EnterCriticalSection(&g_csVisual);
            SetEvent(m_held);
            WaitForSingleObject(m_release, INFINITE);
            LeaveCriticalSection(&g_csVisual);
        });
        WaitForSingleObject(m_held, INFINITE);
    }
    ~LockHolder() { Release(); }
    void Release() {
        SetEvent(m_release);
        if (m_thread.joinable()) m_thread.join();
    }

private:
    HANDLE m_held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE m_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread m_thread;
};

class VisualWindowTest : public testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        std::memset(g_nPeaks, 0, sizeof(g_nPeaks));
        g_nSampleCall = 0;
        ASSERT_TRUE(m_frame.CreateEx(0, AfxRegisterWndClass(0), u"frame", WS_POPUP | WS_VISIBLE, 0, 0, kClientW, kClientH,
                                     nullptr, 0));
        m_wnd = std::make_unique<CVsualizationWnd>();
        ASSERT_TRUE(m_wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, kClientW, kClientH),
                                  &m_frame, 3));
        m_wnd->SetImages(MakeSolidBitmap(300, 100, kBackColour), MakeBarBitmap(6, 100));
        m_wnd->m_bUseMargins = TRUE;
        m_wnd->InitVisualization(&m_player);  // a player without a graph: nothing is registered
        m_wnd->m_bRunning = TRUE;
        zp::automation::PumpUntilIdle(500);
    }
    void TearDown() override {
        if (m_wnd) {
            m_wnd->Stop();
            m_wnd->DestroyWindow();
            m_wnd.reset();
        }
        m_frame.DestroyWindow();
        std::memset(g_nPeaks, 0, sizeof(g_nPeaks));
        CoUninitialize();
    }

    // Calls the callback as the sample tap does.
    void Deliver(IMediaSample* sample, CVsualizationWnd* wnd = nullptr) {
        VisualSampleCallback(sample, 0, 0, wnd ? wnd : m_wnd.get());
    }
    // Waits for the frame started last to end.
    void WaitForFrame() {
        if (m_wnd->m_hDrawThread) {
            ASSERT_EQ(WaitForSingleObject(m_wnd->m_hDrawThread, 10000), WAIT_OBJECT_0);
        }
    }
    COLORREF Pixel(int x, int y) {
        COLORREF c = CLR_INVALID;
        zp::automation::PixelAt(m_frame.GetSafeHwnd(), x, y, c);
        return c;
    }
    // Paints the whole window one colour, so that a frame shows as the colours it leaves.
    void PaintSentinel() {
        HDC dc = ::GetDC(m_wnd->GetSafeHwnd());
        CDC cdc;
        cdc.Attach(dc);
        cdc.FillSolidRect(0, 0, kClientW, kClientH, kSentinel);
        cdc.Detach();
        ::ReleaseDC(m_wnd->GetSafeHwnd(), dc);
    }
    // The spectrum area of grid 0 with margins: background at (50, 50), area 259 x 62 at (75, 66).
    bool FrameShown() { return Pixel(75 + 100, 66 + 20) == kBackColour; }

    CWnd m_frame;
    CMPPlayWnd m_player;
    std::unique_ptr<CVsualizationWnd> m_wnd;
    SamplePool m_pool{16384};
};

TEST_F(VisualWindowTest, EverySecondCallStartsAFrame) {
    auto a = m_pool.MakeBytes(4096, 0x11), b = m_pool.MakeBytes(4096, 0x22);
    PaintSentinel();
    Deliver(a);  // first call: odd, nothing
    EXPECT_EQ(g_nSampleCall, 1);
    EXPECT_EQ(m_wnd->m_hDrawThread, nullptr);
    EXPECT_EQ(m_wnd->m_cLeft[0], 0);
    EXPECT_EQ(Pixel(175, 86), kSentinel);

    Deliver(a);  // second: the bytes and a frame
    ASSERT_NE(m_wnd->m_hDrawThread, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(m_wnd->m_cLeft[i], 0x11) << i;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(m_wnd->m_cRight[i], 0x11) << i;
    WaitForFrame();
    EXPECT_TRUE(FrameShown());

    PaintSentinel();
    Deliver(b);  // third: nothing
    EXPECT_EQ(m_wnd->m_cLeft[0], 0x11);
    EXPECT_EQ(Pixel(175, 86), kSentinel);

    Deliver(b);  // fourth: again
    EXPECT_EQ(m_wnd->m_cLeft[0], 0x22);
    WaitForFrame();
    EXPECT_TRUE(FrameShown());

    // The counter is 16 bits and wraps: 32767 + 1 is even.
    g_nSampleCall = 32766;
    Deliver(b);
    EXPECT_EQ(g_nSampleCall, 32767);
    PaintSentinel();
    Deliver(a);
    EXPECT_EQ(g_nSampleCall, -32768);
    EXPECT_EQ(m_wnd->m_cLeft[0], 0x11);
    WaitForFrame();
    EXPECT_TRUE(FrameShown());
}

TEST_F(VisualWindowTest, TheHighBytesOfEveryEighthStereoFrame) {
    // Left sample of frame f: (f << 8) | 0x7F; right: ((-f) << 8) | 0x01.
    auto sample = m_pool.Make(
        1024, [](int f) { return static_cast<std::int16_t>(((f & 0x7F) << 8) | 0x7F); },
        [](int f) { return static_cast<std::int16_t>((static_cast<std::uint8_t>(-f) << 8) | 0x01); });
    g_nSampleCall = 1;
    Deliver(sample);
    WaitForFrame();
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(m_wnd->m_cLeft[i], static_cast<signed char>((8 * i) & 0x7F)) << i;
        EXPECT_EQ(m_wnd->m_cRight[i], static_cast<signed char>(static_cast<std::uint8_t>(-8 * i))) << i;
    }
}

TEST_F(VisualWindowTest, AShortSampleKeepsThePreviousTail) {
    struct Case {
        LONG bytes;
        int filled;
    };
    // Entry i needs byte 32 i + 3.
    const Case cases[] = {{4, 1}, {35, 1}, {36, 2}, {323, 10}, {324, 11}, {32 * 63 + 3, 63}, {32 * 63 + 4, 64}};
    for (const Case& c : cases) {
        g_nSampleCall = 1;
        Deliver(m_pool.MakeBytes(4096, 0x10));
        WaitForFrame();
        g_nSampleCall = 1;
        Deliver(m_pool.MakeBytes(c.bytes, 0x20));
        WaitForFrame();
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(m_wnd->m_cLeft[i], i < c.filled ? 0x20 : 0x10) << c.bytes << " bytes, entry " << i;
    }
}

TEST_F(VisualWindowTest, WithoutDataNothingStarts) {
    auto empty = m_pool.MakeBytes(0, 0x33);
    for (IMediaSample* sample : {static_cast<IMediaSample*>(empty), static_cast<IMediaSample*>(nullptr)}) {
        PaintSentinel();
        g_nSampleCall = 1;
        Deliver(sample);
        EXPECT_EQ(g_nSampleCall, 2);  // counted, but no frame
        EXPECT_EQ(m_wnd->m_hDrawThread, nullptr);
        EXPECT_EQ(m_wnd->m_cLeft[0], 0);
        EXPECT_EQ(Pixel(175, 86), kSentinel);
    }
}

TEST_F(VisualWindowTest, NotRunningOrNoPlayerOrNoWindowCountsNothing) {
    auto sample = m_pool.MakeBytes(4096, 0x44);
    m_wnd->m_bRunning = FALSE;
    Deliver(sample);
    Deliver(sample);
    EXPECT_EQ(g_nSampleCall, 0);
    m_wnd->m_bRunning = TRUE;
    m_wnd->InitVisualization(nullptr);
    Deliver(sample);
    Deliver(sample);
    EXPECT_EQ(g_nSampleCall, 0);
    EXPECT_EQ(VisualSampleCallback(sample, 0, 0, nullptr), 0);
    EXPECT_EQ(g_nSampleCall, 0);
    EXPECT_EQ(m_wnd->m_hDrawThread, nullptr);
    EXPECT_EQ(m_wnd->m_cLeft[0], 0);
}

TEST_F(VisualWindowTest, OutOfRangeIndicesDrawWithTheDefaults) {
    struct Case {
        int sampleIndex;
        int gridIndex;
    };
    const Case cases[] = {{4, 2}, {-1, -1}, {1 << 20, 99}};
    for (const Case& c : cases) {
        std::memset(m_wnd->m_cLeft, 0x7F, sizeof(m_wnd->m_cLeft));
        m_wnd->m_nSampleIndex = c.sampleIndex;
        m_wnd->m_nGridIndex = c.gridIndex;
        PaintSentinel();
        g_nSampleCall = 1;
        Deliver(m_pool.MakeBytes(16384, 0));
        WaitForFrame();
        // 64 samples, as with sample index 1.
        EXPECT_EQ(m_wnd->m_cLeft[63], 0) << c.sampleIndex;
        EXPECT_EQ(m_wnd->m_cLeft[64], 0x7F) << c.sampleIndex;
        // Grid 0: the area with grid 0's margins, the silent peak markers 9 apart and 6 wide on its bottom.
        EXPECT_TRUE(FrameShown()) << c.gridIndex;
        EXPECT_EQ(Pixel(351, 86), kSentinel) << c.gridIndex;
        for (int k = 0; k < 28; ++k) {
            EXPECT_EQ(Pixel(75 + 9 * k, 66 + 61), kPeakColour) << c.gridIndex << " marker " << k;
            EXPECT_EQ(Pixel(75 + 9 * k + 5, 66 + 61), kPeakColour) << c.gridIndex << " marker " << k;
            EXPECT_EQ(Pixel(75 + 9 * k + 6, 66 + 61), kBackColour) << c.gridIndex << " marker " << k;
        }
    }
}

TEST_F(VisualWindowTest, TheSpectrumAreaWithAndWithoutMargins) {
    // An all-magenta background: its transparent copy leaves the window black, the area's plain copy
    // shows it in magenta, so the area is where the window is not black.
    m_wnd->SetImages(MakeSolidBitmap(300, 100, kMagenta), MakeBarBitmap(6, 100));
    m_wnd->m_bShowPeaks = FALSE;
    struct Case {
        BOOL margins;
        int grid;
        RECT area;
    };
    const Case cases[] = {
        {TRUE, 0, {50 + 25, 50 + 16, 50 + 25 + 259, 50 + 16 + 62}},  // 300 x 100: 259 x 62 at (25, 16)
        {TRUE, 1, {50 + 6, 50 + 1, 50 + 300 - 5, 50 + 100 - 5}},
        {FALSE, 0, {50, 50, 350, 150}},
    };
    for (const Case& c : cases) {
        m_wnd->m_bUseMargins = c.margins;
        m_wnd->m_nGridIndex = c.grid;
        m_wnd->Invalidate(TRUE);
        zp::automation::PumpUntilIdle(1000);
        ASSERT_EQ(Pixel(200, 100), RGB(0, 0, 0)) << "idle picture: black around a transparent background";
        g_nSampleCall = 1;
        Deliver(m_pool.MakeBytes(4096, 0));
        WaitForFrame();
        RECT box{kClientW, kClientH, 0, 0};
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(zp::automation::ReadPixels(m_frame.GetSafeHwnd(), pixels, w, h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if ((pixels[static_cast<size_t>(y * w + x)] & 0xFFFFFF) == 0) continue;
                EXPECT_EQ(pixels[static_cast<size_t>(y * w + x)] & 0xFFFFFF, 0xFF00FFu) << x << "," << y;
                box = {std::min(box.left, LONG(x)), std::min(box.top, LONG(y)), std::max(box.right, LONG(x + 1)),
                       std::max(box.bottom, LONG(y + 1))};
            }
        }
        EXPECT_EQ(box.left, c.area.left) << "margins " << c.margins << " grid " << c.grid;
        EXPECT_EQ(box.top, c.area.top) << "margins " << c.margins << " grid " << c.grid;
        EXPECT_EQ(box.right, c.area.right) << "margins " << c.margins << " grid " << c.grid;
        EXPECT_EQ(box.bottom, c.area.bottom) << "margins " << c.margins << " grid " << c.grid;
    }
}

TEST_F(VisualWindowTest, AFrameIsDroppedWhileThePreviousOneDraws) {
    auto a = m_pool.MakeBytes(4096, 0x11), b = m_pool.MakeBytes(4096, 0x22);
    const int before = SettledThreadCount();
    {
        LockHolder hold;
        g_nSampleCall = 1;
        Deliver(a);
        HANDLE first = m_wnd->m_hDrawThread;
        ASSERT_NE(first, nullptr);
        // The first frame waits for the lock: every later one is dropped, its bytes untouched.
        for (int i = 0; i < 20; ++i) Deliver(b);
        EXPECT_EQ(m_wnd->m_hDrawThread, first);
        EXPECT_EQ(m_wnd->m_cLeft[0], 0x11);
        EXPECT_LE(ThreadCount(), before + 2);  // the lock holder and the one frame
        EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    WaitForFrame();
    EXPECT_TRUE(FrameShown());
    g_nSampleCall = 1;
    Deliver(b);
    EXPECT_EQ(m_wnd->m_cLeft[0], 0x22);
    WaitForFrame();
}

TEST_F(VisualWindowTest, StopWithoutFramesResetsPeaksAndShowsTheIdlePicture) {
    g_nPeaks[7] = 30;
    PaintSentinel();
    EXPECT_EQ(m_wnd->Stop(), 0);
    EXPECT_FALSE(m_wnd->m_bRunning);
    EXPECT_EQ(g_nPeaks[7], 0);
    zp::automation::PumpUntilIdle(1000);
    EXPECT_EQ(Pixel(10, 10), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(200, 100), kBackColour);
    // Stopped: samples start nothing until the host sets it running again.
    Deliver(m_pool.MakeBytes(4096, 1));
    Deliver(m_pool.MakeBytes(4096, 1));
    EXPECT_EQ(m_wnd->m_hDrawThread, nullptr);
}

// Stop and destruction while a frame waits for the lock: when they return the frame has ended, no
// frame of the window is left to run, and a frame that had not begun draws nothing.
TEST_F(VisualWindowTest, StopWhileAFrameIsQueued) {
    const int before = SettledThreadCount();
    auto sample = m_pool.MakeBytes(4096, 0x11);
    LockHolder hold;
    g_nSampleCall = 1;
    Deliver(sample);
    for (int i = 0; i < 10; ++i) Deliver(sample);
    ASSERT_NE(m_wnd->m_hDrawThread, nullptr);
    PaintSentinel();
    std::atomic<bool> stopped{false}, returnedEarly{false};
    CVsualizationWnd* wnd = m_wnd.get();
    std::thread releaser([&] {
        // Stop has cleared running and now waits for the frame, which waits for the lock.
        while (wnd->m_bRunning) std::this_thread::yield();
        returnedEarly = stopped.load();
        hold.Release();
    });
    m_wnd->Stop();
    stopped = true;
    releaser.join();
    EXPECT_FALSE(returnedEarly);
    EXPECT_EQ(m_wnd->m_hDrawThread, nullptr);
    // The queued frame saw the window stopped and drew nothing over the sentinel (looked at before
    // any message is handled: the idle picture comes with the next paint).
    EXPECT_EQ(Pixel(175, 86), kSentinel);
    // Nothing of the window may still run: with the lock held here, a frame left behind would stay.
    EnterCriticalSection(&g_csVisual);
    const bool settled = WaitFor([&] { return ThreadCount() <= before; });
    LeaveCriticalSection(&g_csVisual);
    EXPECT_TRUE(settled) << ThreadCount() << " threads, " << before << " before";
}

TEST_F(VisualWindowTest, DeletionWhileAFrameIsQueued) {
    const int before = SettledThreadCount();
    auto sample = m_pool.MakeBytes(4096, 0x11);
    LockHolder hold;
    g_nSampleCall = 1;
    Deliver(sample);
    ASSERT_NE(m_wnd->m_hDrawThread, nullptr);
    CVsualizationWnd* raw = m_wnd.get();
    std::thread releaser([&] {
        // The window's end has begun (running cleared): let the frame go. The window is still
        // there, since its end waits for that frame.
        while (raw->m_bRunning) std::this_thread::yield();
        hold.Release();
    });
    m_wnd.reset();
    releaser.join();
    // Samples for the window that is gone are ignored.
    g_nSampleCall = 1;
    Deliver(sample, raw);
    EXPECT_EQ(g_nSampleCall, 1);
    EnterCriticalSection(&g_csVisual);
    const bool settled = WaitFor([&] { return ThreadCount() <= before; });
    LeaveCriticalSection(&g_csVisual);
    EXPECT_TRUE(settled) << ThreadCount() << " threads, " << before << " before";
}

TEST_F(VisualWindowTest, DestroyingTheWindowWaitsForTheFrame) {
    auto sample = m_pool.MakeBytes(4096, 0x11);
    LockHolder hold;
    g_nSampleCall = 1;
    Deliver(sample);
    ASSERT_NE(m_wnd->m_hDrawThread, nullptr);
    CVsualizationWnd* wnd = m_wnd.get();
    std::thread releaser([&] {
        while (wnd->m_bRunning) std::this_thread::yield();
        hold.Release();
    });
    m_wnd->DestroyWindow();
    releaser.join();
    EXPECT_EQ(m_wnd->m_hDrawThread, nullptr);
    EXPECT_EQ(m_wnd->GetSafeHwnd(), nullptr);
}

}  // namespace
