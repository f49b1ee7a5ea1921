// The animation control on real windows: loading, the fitted rectangle and canvas, playing on its
// own thread, stopping and destroying it while it plays, a resize during playback and the mouse
// messages it passes to its parent.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <atomic>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../libs/imagekit/GifWriter.h"
#include "SpecialFiles.h"
#include "../../libs/imagekit/TempDir.h"
#include "AniGIFViewCtrl.h"
#include "GifFrameCache.h"
#include "GifFrameScaler.h"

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

// Voluntary context switches of a thread of this process; -1 when it is not there.
long long TaskSwitches(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stoll(line.substr(24));
    return -1;
}

std::string Str(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

COLORREF CanvasAt(CAniGIFViewCtrl& c, int x, int y)
{
    return c.GetCanvasPixel(x, y);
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

    // Special files named as animations: refused at once, never opened for reading.
    const SpecialFiles special(m_dir.Path(""), {".gif"});
    ASSERT_TRUE(special.Valid());
    const std::vector<SpecialFile>& files = special.Files();
    ASSERT_FALSE(files.empty());
    for (const SpecialFile& f : files) {
        ::SetLastError(0);
        EXPECT_EQ(ctrl.Load(CString(m_dir.WidePath(f.name))), 0) << f.name;
        EXPECT_EQ(::GetLastError(), f.error) << f.name;
        EXPECT_FALSE(ctrl.m_bLoaded) << f.name;
        ctrl.Play();
        EXPECT_FALSE(ctrl.IsPlayThreadRunning()) << f.name;
    }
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

TEST_F(GifCtrlTest, PlayThreadWakesOnlyAFewTimesAFrame)
{
    // Five frames of 50 ms: about twelve frames in 600 ms.
    GifPlan plan{60, 40, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 0, 0, {}};
    for (int i = 0; i < 5; ++i) {
        plan.frames.push_back(SolidFrame(0, 0, 60, 40, static_cast<std::uint8_t>(1 + i % 3)));
        plan.frames.back().delayCs = 5;
    }
    ASSERT_TRUE(WriteGif(m_dir.Path("slow.gif"), plan));
    CAniGIFViewCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(&m_parent, 1, RGB(0, 0, 0)));
    ctrl.MoveWindow(0, 0, 120, 80, TRUE);
    ASSERT_EQ(ctrl.Load(CString(m_dir.WidePath("slow.gif"))), 1);
    struct Count {
        std::atomic<int> frames{0};
        std::atomic<pid_t> tid{0};
    } count;
    ctrl.m_pfnFramePainted = [](CAniGIFViewCtrl*, int, BOOL, void* pContext) {
        auto* c = static_cast<Count*>(pContext);
        ++c->frames;
        c->tid = static_cast<pid_t>(::syscall(SYS_gettid));
    };
    ctrl.m_pFramePaintedContext = &count;
    ctrl.Play();
    PumpFor(600);
    // The kernel's count of the times the play thread gave up the processor: each sleep, each wait
    // for a lock, each wake-up.
    const long long switches = TaskSwitches(count.tid.load());
    ctrl.Stop();
    const int frames = count.frames.load();
    const LONG wakeups = ctrl.GetPlayThreadWakeups();
    EXPECT_GE(frames, 6);
    EXPECT_LE(frames, 16);
    EXPECT_LE(wakeups, 3 * frames + 3) << frames << " frames";
    ASSERT_GE(switches, 0);
    EXPECT_LE(switches, 4 * frames + 8) << frames << " frames";
    RecordProperty("frames", frames);
    RecordProperty("context_switches", std::to_string(switches));

    // A stop ends the wait at once, not at the end of a long frame.
    plan.frames.assign(2, SolidFrame(0, 0, 60, 40, 1));
    plan.frames[0].delayCs = 1000;
    plan.frames[1].delayCs = 1000;
    ASSERT_TRUE(WriteGif(m_dir.Path("long.gif"), plan));
    ASSERT_EQ(ctrl.Load(CString(m_dir.WidePath("long.gif"))), 1);
    ctrl.Play();
    PumpFor(50);
    const DWORD start = ::GetTickCount();
    ctrl.Stop();
    EXPECT_LT(::GetTickCount() - start, 1000u);
    EXPECT_LE(ctrl.GetPlayThreadWakeups(), 3);
}

namespace {

// A value of /proc/self/status in bytes ("VmHWM", "VmRSS").
long long StatusBytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::strlen(key) + 1)) * 1024;
    return -1;
}

// Starts a new peak: the kernel sets VmHWM back to the present resident size.
bool ResetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// A screen of w x h and a thousand frames of one pixel each: a few kilobytes of file.
GifPlan ThousandPixels(int w, int h)
{
    GifPlan plan{w, h, {{0, 0, 0}, {255, 255, 255}}, 0, 0, {}};
    for (int i = 0; i < 1000; ++i) {
        plan.frames.push_back(SolidFrame((i * 37) % w, (i * 53) % h, 1, 1, 1));
        plan.frames.back().delayCs = 2;
    }
    return plan;
}

}  // namespace

TEST_F(GifCtrlTest, AnimationsStayWithinTheMemoryBound)
{
    ASSERT_TRUE(WriteGif(m_dir.Path("huge-screen.gif"), ThousandPixels(10000, 10000)));
    ASSERT_TRUE(WriteGif(m_dir.Path("largest-screen.gif"), ThousandPixels(4096, 4096)));
    ASSERT_LT(std::ifstream(m_dir.Path("huge-screen.gif"), std::ios::ate).tellg(), 40 * 1024);
    if (!ResetPeak())
        GTEST_SKIP() << "the kernel does not reset the peak resident size here";

    // Beyond the bound: refused before any canvas or frame is allocated.
    CAniGIFViewCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(&m_parent, 1, RGB(0, 0, 0)));
    ctrl.MoveWindow(0, 0, 400, 400, TRUE);
    const long long before = StatusBytes("VmRSS");
    ASSERT_TRUE(ResetPeak());
    HIKFRAMES h = nullptr;
    EXPECT_EQ(ikLoadFrameList(m_dir.WidePath("huge-screen.gif").c_str(), &h, 0, 0, 0, nullptr), IK_ERR_TOO_LARGE);
    EXPECT_EQ(ctrl.Load(CString(m_dir.WidePath("huge-screen.gif"))), 0);
    const long long refusedPeak = StatusBytes("VmHWM") - before;
    EXPECT_LT(refusedPeak, 16LL << 20) << "peak resident growth in bytes";
    RecordProperty("refused_peak_growth_bytes", std::to_string(refusedPeak));

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's shadow memory and its quarantine of freed blocks are resident too: hundreds of
    // megabytes that say nothing of the program's own.
    GTEST_SKIP() << "peak resident size of a playing animation is measured without a sanitizer";
#endif
    // The largest canvas the bound takes plays, within what the bound states: the frame data,
    // 18 bytes per canvas pixel for the playback, the control's canvas and the frame cache. An
    // animated PNG of that size (frames of the whole canvas and a moving square) too.
    const std::string apng = m_dir.Path("largest.apng");
    ASSERT_EQ(std::system(("timeout 60 ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                           "\"color=c=red:s=4096x4096:r=10,drawbox=x=t*400:y=100:w=300:h=300:color=blue:t=fill\" "
                           "-frames:v 3 -plays 0 -f apng '" + apng + "'").c_str()),
              0);
    const long long frameData[] = {1000LL * (1 + IK_FRAME_OVERHEAD),
                                   static_cast<long long>(std::ifstream(apng, std::ios::ate).tellg())};
    const char* played[] = {"largest-screen.gif", "largest.apng"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(played[i]);
        ASSERT_TRUE(ResetPeak());
        const long long start = StatusBytes("VmRSS");
        ASSERT_EQ(ctrl.Load(CString(m_dir.WidePath(played[i]))), 1);
        ctrl.Play();
        PumpFor(400);
        ctrl.Stop();
        const long long bound = frameData[i] + 18LL * 4096 * 4096 + 400LL * 400 * 3 +
                                static_cast<long long>(CGifFrameCache::MAX_BYTES);
        const long long playedPeak = StatusBytes("VmHWM") - start;
        EXPECT_LT(playedPeak, bound) << "peak resident growth in bytes";
        RecordProperty(std::string("played_peak_growth_bytes_") + std::to_string(i), std::to_string(playedPeak));
    }
}

namespace {

// The fitted frames the control painted, as composed and as copied from its cache.
struct PaintedFrames {
    std::vector<std::vector<BYTE>> composed, cached;
    std::atomic<int> cachedCount{0};
};

void RecordFrame(CAniGIFViewCtrl* pCtrl, int nFrame, BOOL bCached, void* pContext)
{
    auto& seen = *static_cast<PaintedFrames*>(pContext);
    const CRect& rc = pCtrl->m_rcFit;
    std::vector<BYTE> pixels;
    for (int y = rc.top; y < rc.bottom; ++y) {
        const BYTE* row = pCtrl->m_bmpCanvas.pBits + y * pCtrl->m_bmpCanvas.nStride + rc.left * 3;
        pixels.insert(pixels.end(), row, row + rc.Width() * 3);
    }
    auto& list = bCached ? seen.cached : seen.composed;
    if (bCached)
        ++seen.cachedCount;
    if (static_cast<int>(list.size()) < nFrame)
        list.resize(nFrame);
    list[nFrame - 1] = std::move(pixels);
}

}  // namespace

TEST_F(GifCtrlTest, CachedFramesEqualFreshlyComposedOnesByteForByte)
{
    // Positions, transparency and every disposal, enlarged from 40 x 30 into 300 x 225.
    const std::vector<GifRgb> palette = {{0, 0, 0}, {250, 30, 20}, {20, 240, 40}, {30, 40, 230}};
    GifPlan plan{40, 30, palette, 0, 0, {}};
    plan.frames.push_back(SolidFrame(0, 0, 40, 30, 1));
    GifFramePlan f = SolidFrame(5, 4, 20, 12, 2);
    f.disposal = 3;
    f.transparent = 0;
    for (std::size_t i = 0; i < f.indices.size(); i += 3)
        f.indices[i] = 0;
    plan.frames.push_back(f);
    f = SolidFrame(12, 10, 25, 15, 3);
    f.disposal = 2;
    plan.frames.push_back(f);
    plan.frames.push_back(SolidFrame(30, 20, 10, 10, 2));
    for (GifFramePlan& frame : plan.frames)
        frame.delayCs = 2;
    ASSERT_TRUE(WriteGif(m_dir.Path("cached.gif"), plan));

    CAniGIFViewCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(&m_parent, 1, RGB(0, 0, 0)));
    ctrl.MoveWindow(0, 0, 300, 225, TRUE);
    ASSERT_EQ(ctrl.Load(CString(m_dir.WidePath("cached.gif"))), 1);
    PaintedFrames seen;
    ctrl.m_pfnFramePainted = RecordFrame;
    ctrl.m_pFramePaintedContext = &seen;
    ctrl.Play();
    // Three passes of 80 ms; the first composes, the later ones copy.
    for (int i = 0; i < 100 && seen.cachedCount < 8; ++i)
        PumpFor(10);
    ctrl.Stop();
    const int n = static_cast<int>(plan.frames.size());
    ASSERT_EQ(seen.composed.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(seen.cached.size(), static_cast<std::size_t>(n)) << seen.cachedCount << " frames from the cache";

    // Each frame composed afresh by the kit and enlarged from nothing, as the first pass does.
    for (int i = 0; i < n; ++i) {
        IKBITMAP frame;
        ikInitBitmap(&frame, sizeof frame, 1, 1, 1);
        ASSERT_EQ(ikGetFrame(ctrl.m_hFrameList, i + 1, &frame, sizeof frame), IK_OK);
        CGifFrameScaler scaler;
        std::vector<BYTE> fresh(300 * 225 * 3);
        ASSERT_TRUE(scaler.Scale(frame.pBits, frame.nStride, 40, 30, fresh.data(), 300 * 3, 300, 225, TRUE));
        ikFreeBitmap(&frame);
        EXPECT_TRUE(seen.composed[i] == fresh) << "composed frame " << i + 1;
        EXPECT_TRUE(seen.cached[i] == fresh) << "cached frame " << i + 1;
    }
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

// Later passes copy from the cache only what each frame changed and show only that part again:
// the window still shows, pixel for pixel, what the canvas holds, the fitted offset included.
TEST_F(GifCtrlTest, CachedPassesShowOnlyTheChangedPartsAndTheWindowEqualsTheCanvas)
{
    GifPlan s{100, 50, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 0, 0, {}};
    s.frames.push_back(SolidFrame(0, 0, 100, 50, 1));
    s.frames.push_back(SolidFrame(70, 30, 10, 10, 2));
    s.frames.push_back(SolidFrame(5, 2, 6, 4, 3));
    s.frames.push_back(SolidFrame(40, 10, 3, 3, 2));
    for (GifFramePlan& f : s.frames) {
        f.delayCs = 2;
        f.disposal = 1;
    }
    ASSERT_TRUE(WriteGif(m_dir.Path("loop.gif"), s));
    CAniGIFViewCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(&m_parent, 1, RGB(0, 0, 0)));
    constexpr int kLeft = 30, kTop = 20;
    ctrl.MoveWindow(kLeft, kTop, 300, 250, TRUE);
    ASSERT_EQ(ctrl.Load(CString(m_dir.WidePath("loop.gif"))), 1);
    ASSERT_EQ(Str(ctrl.m_rcFit), Str({0, 50, 300, 200}));
    PaintedFrames seen;
    ctrl.m_pfnFramePainted = RecordFrame;
    ctrl.m_pFramePaintedContext = &seen;
    ctrl.Play();
    // A pass composes; three more come from the cache.
    for (int i = 0; i < 300 && seen.cachedCount < 12; ++i)
        PumpFor(10);
    ctrl.Stop();
    PumpFor(50);
    EXPECT_GE(seen.cachedCount.load(), 12);
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(zp::automation::ReadPixels(m_parent.GetSafeHwnd(), pixels, width, height));
    int differ = 0;
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 300; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(kTop + y) * width + kLeft + x];
            differ += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != CanvasAt(ctrl, x, y);
        }
    EXPECT_EQ(differ, 0) << "pixels of the window that are not the canvas's";
}
