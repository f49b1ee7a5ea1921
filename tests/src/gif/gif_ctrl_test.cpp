// The animation control on real windows: loading, the fitted rectangle and canvas, playing on its
// own thread, stopping and destroying it while it plays, a resize during playback and the mouse
// messages it passes to its parent.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../libs/imagekit/GifWriter.h"
#include "../../libs/imagekit/TempDir.h"
#include "AniGIFViewCtrl.h"

#include "zp/Automation.h"

using namespace zptest;

namespace {

void PumpFor(int ms)
{
    const DWORD until = ::GetTickCount() + ms;
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(2);
    } while (static_cast<int>(until - ::GetTickCount()) > 0);
}

// Threads of this process, from the kernel's own count.
int ThreadCount()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// The thread count once it has stopped changing: threads of the platform (a timer thread, an
// ending helper) may come and go around the control's own.
int SettledThreadCount()
{
    int last = ThreadCount();
    for (int i = 0; i < 100; ++i) {
        ::Sleep(20);
        int now = ThreadCount();
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

// Waits until the thread count is at most a value: an ended thread leaves the kernel's list a
// moment after it has signalled its end.
bool ThreadCountFallsTo(int count)
{
    for (int i = 0; i < 400; ++i) {
        if (ThreadCount() <= count)
            return true;
        ::Sleep(5);
    }
    return false;
}

std::string Str(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

COLORREF CanvasAt(const CAniGIFViewCtrl& c, int x, int y)
{
    const BYTE* p = c.m_bmpCanvas.pBits + y * c.m_bmpCanvas.nStride + x * 3;
    return RGB(p[2], p[1], p[0]);
}

class CRecordingParent : public CWnd {
public:
    std::vector<std::pair<UINT, LPARAM>> m_seen;
    BOOL CreateTop(int cx, int cy)
    {
        return CreateEx(0, AfxRegisterWndClass(0), u"gif host", WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, nullptr,
                        nullptr);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_MOUSEMOVE && message <= WM_RBUTTONDOWN)
            m_seen.push_back({message, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class GifCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateTop(400, 400));
        GifPlan s{100, 50, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 0, 0, {}};
        s.frames.push_back(SolidFrame(0, 0, 100, 50, 1));
        s.frames.push_back(SolidFrame(0, 0, 100, 50, 2));
        s.frames[0].delayCs = 2;
        s.frames[1].delayCs = 2;
        ASSERT_TRUE(WriteGif(m_dir.Path("anim.gif"), s));
        // One play before the counting starts, so that threads the system starts once for good
        // are already there.
        CAniGIFViewCtrl warmUp;
        ASSERT_TRUE(warmUp.Create(&m_parent, 2, RGB(0, 0, 0)));
        warmUp.MoveWindow(0, 0, 10, 10, TRUE);
        ASSERT_EQ(warmUp.Load(CString(m_dir.WidePath("anim.gif"))), 1);
        warmUp.Play();
        PumpFor(20);
        warmUp.Stop();
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpFor(0);
    }
    TempDir m_dir;
    CRecordingParent m_parent;
};

}  // namespace

TEST_F(GifCtrlTest, LoadFitsTheAnimationIntoTheControl)
{
    CAniGIFViewCtrl ctrl;
    EXPECT_EQ(ctrl.m_crBack, 0x00FFFFFFu);
    EXPECT_EQ(ctrl.m_fileInfo.dwSize, 1176u);
    ASSERT_TRUE(ctrl.Create(&m_parent, 1, RGB(0, 0, 0)));
    EXPECT_EQ(ctrl.m_crBack, RGB(0, 0, 0));
    ctrl.MoveWindow(0, 0, 400, 400, TRUE);
    EXPECT_EQ(ctrl.Load(CString(m_dir.WidePath("anim.gif"))), 1);
    EXPECT_TRUE(ctrl.m_bLoaded);
    EXPECT_EQ(ctrl.m_fileInfo.nWidth, 100);
    EXPECT_EQ(ctrl.m_fileInfo.nHeight, 50);
    EXPECT_EQ(Str(ctrl.m_rcFit), Str({0, 100, 400, 300}));
    EXPECT_TRUE(ctrl.m_bStretch);
    ASSERT_NE(ctrl.m_hCanvasDC, nullptr);
    EXPECT_EQ(ctrl.m_bmpCanvas.nWidth, 400);
    EXPECT_EQ(ctrl.m_bmpCanvas.nHeight, 400);

    // The animation's own size: painted without resizing.
    ctrl.MoveWindow(0, 0, 100, 50, TRUE);
    EXPECT_EQ(Str(ctrl.m_rcFit), Str({0, 0, 100, 50}));
    EXPECT_FALSE(ctrl.m_bStretch);
    // A zero size keeps the canvas.
    ctrl.MoveWindow(0, 0, 0, 0, TRUE);
    EXPECT_EQ(ctrl.m_bmpCanvas.nWidth, 100);
}

TEST_F(GifCtrlTest, BadFilesLeaveTheControlUnloadedAndPlayDoesNothing)
{
    std::ofstream(m_dir.Path("text.gif")) << "GIF89a but nothing after";
    CAniGIFViewCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(&m_parent, 1, RGB(0, 0, 0)));
    ctrl.MoveWindow(0, 0, 200, 200, TRUE);
    for (const char* name : {"missing.gif", "text.gif"}) {
        EXPECT_EQ(ctrl.Load(CString(m_dir.WidePath(name))), 0) << name;
        EXPECT_FALSE(ctrl.m_bLoaded);
        EXPECT_EQ(ctrl.m_hFrameList, nullptr);
        ctrl.Play();
        EXPECT_FALSE(ctrl.IsPlaying());
        EXPECT_FALSE(ctrl.IsPlayThreadRunning());
    }
    ctrl.Stop();  // not playing: only clears the flag
    EXPECT_FALSE(ctrl.IsPlaying());
}

TEST_F(GifCtrlTest, PlayComposesOnItsThreadAndStopEndsIt)
{
    CAniGIFViewCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(&m_parent, 1, RGB(0, 0, 0)));
    ctrl.MoveWindow(0, 0, 400, 400, TRUE);
    ASSERT_EQ(ctrl.Load(CString(m_dir.WidePath("anim.gif"))), 1);
    const int before = SettledThreadCount();
    ctrl.Play();
    EXPECT_TRUE(ctrl.IsPlaying());
    EXPECT_TRUE(ctrl.IsPlayThreadRunning());
    ctrl.Play();  // a second play starts no second thread
    PumpFor(150);
    const int playing = SettledThreadCount();
    EXPECT_EQ(playing, before + 1);
    // The frames are painted into the fitted rectangle only; the rest keeps the background.
    const COLORREF inside = CanvasAt(ctrl, 200, 200);
    EXPECT_TRUE(inside == RGB(255, 0, 0) || inside == RGB(0, 255, 0)) << std::hex << inside;
    EXPECT_EQ(CanvasAt(ctrl, 200, 50), RGB(0, 0, 0));
    EXPECT_EQ(CanvasAt(ctrl, 200, 350), RGB(0, 0, 0));

    // A resize while playing replaces the canvas under the lock; the thread paints the new one.
    ctrl.MoveWindow(0, 0, 200, 300, TRUE);
    PumpFor(100);
    EXPECT_EQ(Str(ctrl.m_rcFit), Str({0, 100, 200, 200}));
    const COLORREF resized = CanvasAt(ctrl, 100, 150);
    EXPECT_TRUE(resized == RGB(255, 0, 0) || resized == RGB(0, 255, 0)) << std::hex << resized;

    ctrl.Stop();
    EXPECT_FALSE(ctrl.IsPlaying());
    EXPECT_FALSE(ctrl.IsPlayThreadRunning());
    EXPECT_TRUE(ThreadCountFallsTo(playing - 1));
    // Playing again after a stop works.
    ctrl.Play();
    EXPECT_TRUE(ctrl.IsPlayThreadRunning());
    PumpFor(50);
    const int again = SettledThreadCount();
    ctrl.Stop();
    EXPECT_TRUE(ThreadCountFallsTo(again - 1));
}

TEST_F(GifCtrlTest, DestroyingAPlayingControlEndsItsThread)
{
    {
        CAniGIFViewCtrl ctrl;
        ASSERT_TRUE(ctrl.Create(&m_parent, 1, RGB(0, 0, 0)));
        ctrl.MoveWindow(0, 0, 300, 300, TRUE);
        ASSERT_EQ(ctrl.Load(CString(m_dir.WidePath("anim.gif"))), 1);
        ctrl.Play();
        PumpFor(50);
        const int playing = SettledThreadCount();
        ASSERT_TRUE(ctrl.DestroyWindow());  // the tear-down waits for the thread
        EXPECT_FALSE(ctrl.IsPlayThreadRunning());
        EXPECT_EQ(ctrl.m_hFrameList, nullptr);
        EXPECT_EQ(ctrl.m_hCanvasDC, nullptr);
        EXPECT_TRUE(ThreadCountFallsTo(playing - 1));
    }
    {
        auto* pCtrl = new CAniGIFViewCtrl;
        ASSERT_TRUE(pCtrl->Create(&m_parent, 1, RGB(0, 0, 0)));
        pCtrl->MoveWindow(0, 0, 300, 300, TRUE);
        ASSERT_EQ(pCtrl->Load(CString(m_dir.WidePath("anim.gif"))), 1);
        pCtrl->Play();
        PumpFor(50);
        const int playing = SettledThreadCount();
        delete pCtrl;  // the destructor destroys the window and ends the thread
        EXPECT_TRUE(ThreadCountFallsTo(playing - 1));
    }
}

TEST_F(GifCtrlTest, MouseMessagesGoToTheParentInTheControlsCoordinates)
{
    CAniGIFViewCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(&m_parent, 1, RGB(0, 0, 0)));
    ctrl.MoveWindow(50, 60, 200, 200, TRUE);
    ctrl.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 20));
    ctrl.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(11, 21));
    ctrl.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(12, 22));
    ctrl.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(13, 23));
    PumpFor(0);  // the move is posted
    ASSERT_EQ(m_parent.m_seen.size(), 4u);
    EXPECT_EQ(m_parent.m_seen[0].first, static_cast<UINT>(WM_RBUTTONDOWN));
    EXPECT_EQ(m_parent.m_seen[0].second & 0xFFFFFFFF, (20 << 16) | 10);
    EXPECT_EQ(m_parent.m_seen[1].first, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(m_parent.m_seen[2].first, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(m_parent.m_seen[3].first, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(m_parent.m_seen[3].second & 0xFFFFFFFF, (23 << 16) | 13);
}

// What the window shows, not only the canvas: a frame that changes a small part of the animation
// invalidates just that part, and the window's pixels there, at the fitted offset inside a control
// that is itself placed off the parent's origin, must be the canvas's pixels.
TEST_F(GifCtrlTest, APartialFrameReachesTheWindowAtTheFittedOffset)
{
    GifPlan s{100, 50, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 0, -1, {}};
    s.frames.push_back(SolidFrame(0, 0, 100, 50, 1));
    s.frames.push_back(SolidFrame(70, 30, 10, 10, 2));
    s.frames.push_back(SolidFrame(5, 2, 6, 4, 3));
    for (GifFramePlan& f : s.frames) {
        f.delayCs = 3;
        f.disposal = 1;
    }
    ASSERT_TRUE(WriteGif(m_dir.Path("patch.gif"), s));
    CAniGIFViewCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(&m_parent, 1, RGB(0, 0, 0)));
    constexpr int kLeft = 30, kTop = 20;
    ctrl.MoveWindow(kLeft, kTop, 300, 250, TRUE);
    ASSERT_EQ(ctrl.Load(CString(m_dir.WidePath("patch.gif"))), 1);
    // 100 x 50 in 300 x 250: three times, 75 rows from the top.
    ASSERT_EQ(Str(ctrl.m_rcFit), Str({0, 50, 300, 200}));
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    auto shown = [&](int x, int y) {
        const std::uint32_t p = pixels[static_cast<std::size_t>(kTop + y) * width + kLeft + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    auto read = [&] { return zp::automation::ReadPixels(m_parent.GetSafeHwnd(), pixels, width, height); };
    ctrl.Play();
    // The animation plays once (no loop extension); its last frame stays. Waits for the window
    // to show the last patch, then for the paints in flight.
    const DWORD until = ::GetTickCount() + 3000;
    while (read() && shown(20, 60) != RGB(0, 0, 255) && static_cast<int>(until - ::GetTickCount()) > 0)
        PumpFor(10);
    PumpFor(100);
    ctrl.Stop();
    PumpFor(20);
    ASSERT_TRUE(read());
    struct Probe {
        const char* where;
        int x, y;  // in the control
        COLORREF colour;
    } probes[] = {
        {"the first frame", 150, 100, RGB(255, 0, 0)},
        {"the second frame's patch", 225, 50 + 105, RGB(0, 255, 0)},
        {"the third frame's patch", 20, 50 + 10, RGB(0, 0, 255)},
        {"above the fitted rectangle", 150, 25, RGB(0, 0, 0)},
        {"below it", 150, 225, RGB(0, 0, 0)},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(shown(p.x, p.y), p.colour) << p.where << std::hex << " shows " << shown(p.x, p.y);
    // Every pixel of the control shows what its canvas holds.
    int differ = 0;
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 300; ++x)
            differ += shown(x, y) != CanvasAt(ctrl, x, y);
    EXPECT_EQ(differ, 0) << "pixels of the window that are not the canvas's";
}
