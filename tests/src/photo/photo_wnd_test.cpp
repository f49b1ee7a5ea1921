// The photo window on real windows: opening pictures, fit and zoom, the refused zoom factors,
// rotation, dragging with the mouse, passing input on, the photo information record and the hand
// cursor resources, and the animation child of an animated picture.
#include <gtest/gtest.h>

#include <afxwin.h>
#include <zp/Automation.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <utime.h>

#include "../../libs/imagekit/GifWriter.h"
#include "../../libs/imagekit/TempDir.h"
#include "../../libs/pictbase/PictureWriter.h"
#include "SpecialFiles.h"
#include "AniGIFViewCtrl.h"
#include "PhotoCursors.h"
#include "PhotoPlayWnd.h"
#include "ZorbelTypes.h"

using namespace zptest;

namespace {

void PumpPending()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

std::string Str(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

std::string Narrow(const CString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += static_cast<char>(s[i]);
    return out;
}

// The host's stand-in: a top-level window that records the mouse messages reaching it.
class CRecordingParent : public CWnd {
public:
    struct Seen {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Seen> m_seen;

    BOOL CreateTop(int cx, int cy)
    {
        return CreateEx(0, AfxRegisterWndClass(0), u"photo host", WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, nullptr,
                        nullptr);
    }
    int Count(UINT message) const
    {
        int n = 0;
        for (const Seen& s : m_seen)
            n += s.message == message;
        return n;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_MOUSEMOVE || message == WM_RBUTTONDOWN || message == WM_LBUTTONDOWN)
            m_seen.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class PhotoWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.CreateTop(800, 600));
        ASSERT_TRUE(m_photo.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 100, 100),
                                   &m_host, 1));
        m_photo.MoveWindow(0, 0, 800, 600, TRUE);
    }
    void TearDown() override
    {
        m_photo.DestroyWindow();
        m_host.DestroyWindow();
        PumpPending();
    }
    void OpenPng(int w, int h, const std::string& name = "photo.png")
    {
        ASSERT_TRUE(WritePng(m_dir.Path(name), QuadrantImage(w, h), false));
        m_photo.Open(CString(m_dir.WidePath(name)));
        m_photo.SetViewMode(0);  // as the host does after every open
        ASSERT_TRUE(m_photo.m_bLoaded);
    }

    TempDir m_dir;
    CRecordingParent m_host;
    CPhotoPlayWnd m_photo;
};

}  // namespace

TEST_F(PhotoWndTest, OpenFitsAndZoomsThePicture)
{
    OpenPng(1600, 1200);
    EXPECT_EQ(m_photo.m_nImageWidth, 1600);
    EXPECT_EQ(m_photo.m_nImageHeight, 1200);
    EXPECT_FALSE(m_photo.m_bAnimate);
    EXPECT_EQ(Str(m_photo.m_rcView), Str({0, 0, 800, 600}));
    EXPECT_DOUBLE_EQ(m_photo.m_dScale, 0.5);
    m_photo.SetZoomScale(2.0);
    EXPECT_EQ(m_photo.GetViewMode(), 2);
    EXPECT_EQ(Str(m_photo.m_rcView), Str({0, 0, 3200, 2400}));
    EXPECT_EQ(Str(m_photo.m_rcSrc), Str({0, 0, 400, 300}));
    EXPECT_TRUE(m_photo.m_bScrollable);
    PumpPending();  // paints through the memory DC without trouble
}

TEST_F(PhotoWndTest, ZoomFactorsThatAreNotPositiveFiniteLeaveTheViewAsItIs)
{
    OpenPng(1600, 1200);
    m_photo.SetZoomScale(2.0);
    const std::string view = Str(m_photo.m_rcView), dest = Str(m_photo.m_rcDest), src = Str(m_photo.m_rcSrc);
    for (double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        m_photo.SetZoomScale(bad);
        EXPECT_DOUBLE_EQ(m_photo.m_dZoomScale, 2.0) << bad;
        EXPECT_EQ(Str(m_photo.m_rcView), view) << bad;
        EXPECT_EQ(Str(m_photo.m_rcDest), dest) << bad;
        EXPECT_EQ(Str(m_photo.m_rcSrc), src) << bad;
    }
    m_photo.SetViewMode(0);
    m_photo.SetZoomScale(0.0);
    EXPECT_EQ(m_photo.GetViewMode(), 0);  // the refused factor does not switch to zoom either
}

TEST_F(PhotoWndTest, RotationsSwapTheSidesOfQuarterTurnsOnly)
{
    OpenPng(400, 300);
    struct Case {
        int degrees;
        bool swapped;  // the picture's sides after this turn, from the original
    } cases[] = {{90, true}, {270, false}, {-90, true}, {450, false}, {180, false}, {360, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_photo.RotateView(c.degrees), 0);
        EXPECT_EQ(m_photo.m_rcImage.Width(), c.swapped ? 300 : 400) << c.degrees;
        EXPECT_EQ(m_photo.m_rcImage.Height(), c.swapped ? 400 : 300) << c.degrees;
        int w = 0, h = 0;
        m_photo.m_image.GetImageInfo(&w, &h);
        EXPECT_EQ(w, m_photo.m_rcImage.Width()) << c.degrees;
        EXPECT_EQ(h, m_photo.m_rcImage.Height()) << c.degrees;
        EXPECT_EQ(m_photo.m_nImageWidth, m_photo.m_rcImage.Width()) << c.degrees;  // the size shown
        EXPECT_EQ(m_photo.m_nImageHeight, m_photo.m_rcImage.Height()) << c.degrees;
    }
    m_photo.RotateView(90);
    EXPECT_EQ(Str(m_photo.m_rcView), Str({175, 0, 625, 600}));  // the turned picture fitted anew

    CPhotoPlayWnd empty;
    EXPECT_EQ(empty.RotateView(90), 0);
    EXPECT_EQ(Str(empty.m_rcImage), Str({0, 0, 0, 0}));
}

TEST_F(PhotoWndTest, DraggingAZoomedPictureMovesItAndFitModePassesMovesOn)
{
    OpenPng(1600, 1200);
    // Fit mode: a press and drag does not move the picture; the moves reach the host.
    m_photo.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300));
    m_photo.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 240));
    m_photo.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 240));
    PumpPending();
    EXPECT_EQ(Str(m_photo.m_rcDest), Str({0, 0, 800, 600}));
    ASSERT_GE(m_host.Count(WM_MOUSEMOVE), 1);
    EXPECT_EQ(m_host.Count(WM_LBUTTONDOWN), 0);  // left button messages stay here
    m_host.m_seen.clear();

    m_photo.SetZoomScale(2.0);
    m_photo.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300));
    EXPECT_TRUE(m_photo.m_bDragging);
    m_photo.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 240));
    EXPECT_EQ(m_photo.m_rcDest.left, -100);
    EXPECT_EQ(m_photo.m_rcDest.top, -60);
    EXPECT_EQ(Str(m_photo.m_rcSrc), Str({50, 30, 450, 330}));
    // Past the left edge and back: the picture follows at once.
    m_photo.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500, 240));
    EXPECT_EQ(m_photo.m_rcDest.left, 0);
    m_photo.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(490, 240));
    EXPECT_EQ(m_photo.m_rcDest.left, -10);
    m_photo.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(490, 240));
    EXPECT_FALSE(m_photo.m_bDragging);
    PumpPending();
    EXPECT_EQ(m_host.Count(WM_MOUSEMOVE), 0);  // the drag's moves are not passed on
}

TEST_F(PhotoWndTest, RightClickReachesTheHostWithThePoint)
{
    OpenPng(400, 300);
    m_photo.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(123, 45));
    ASSERT_EQ(m_host.Count(WM_RBUTTONDOWN), 1);
    EXPECT_EQ(m_host.m_seen.back().wParam, static_cast<WPARAM>(MK_RBUTTON));
    EXPECT_EQ(m_host.m_seen.back().lParam & 0xFFFFFFFF, (45 << 16) | 123);
}

TEST_F(PhotoWndTest, PhotoInformationRecord)
{
    // A picture file padded to 1,263,616 bytes, modified on 7 April 2008 at 08:09 local time.
    ASSERT_TRUE(WritePng(m_dir.Path("info.png"), QuadrantImage(160, 120), false));
    std::vector<std::uint8_t> bytes = ReadBytes(m_dir.Path("info.png"));
    ASSERT_LT(bytes.size(), 1263616u);
    bytes.resize(1263616, 0);
    ASSERT_TRUE(WriteBytes(m_dir.Path("info.png"), bytes));
    std::tm t{};
    t.tm_year = 2008 - 1900;
    t.tm_mon = 3;
    t.tm_mday = 7;
    t.tm_hour = 8;
    t.tm_min = 9;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    utimbuf times{when, when};
    ASSERT_EQ(utime(m_dir.Path("info.png").c_str(), &times), 0);

    zorbel_photo_info info;
    EXPECT_EQ(m_photo.GetPhotoInfo(&info), 0);  // nothing loaded yet
    m_photo.Open(CString(m_dir.WidePath("info.png")));
    ASSERT_TRUE(m_photo.m_bLoaded);
    info.strReserved = u"kept";
    EXPECT_EQ(m_photo.GetPhotoInfo(nullptr), 0);
    ASSERT_EQ(m_photo.GetPhotoInfo(&info), 1);
    EXPECT_EQ(Narrow(info.strPath), m_dir.Path("info.png"));
    EXPECT_EQ(Narrow(info.strReserved), "kept");
    EXPECT_EQ(Narrow(info.strPixelSize), "160 x 120");
    EXPECT_EQ(Narrow(info.strFileSize), "1,234 KB");
    EXPECT_EQ(Narrow(info.strModified), "Apr. 7. 2008 08:09");
    EXPECT_FALSE(info.strCreated.IsEmpty());
    m_photo.RotateView(90);
    ASSERT_EQ(m_photo.GetPhotoInfo(&info), 1);
    EXPECT_EQ(Narrow(info.strPixelSize), "120 x 160");  // the current size

    m_photo.Open(CString(m_dir.WidePath("missing.png")));
    EXPECT_FALSE(m_photo.m_bLoaded);
    EXPECT_EQ(m_photo.GetPhotoInfo(&info), 0);
}

TEST_F(PhotoWndTest, FailedOpenLeavesThePictureEmptyAndKeepsTheRectangles)
{
    OpenPng(400, 300);
    const std::string dest = Str(m_photo.m_rcDest), src = Str(m_photo.m_rcSrc);
    std::ofstream(m_dir.Path("broken.jpg")) << "not a picture";
    m_photo.Open(CString(m_dir.WidePath("broken.jpg")));
    EXPECT_FALSE(m_photo.m_bLoaded);
    EXPECT_TRUE(m_photo.m_image.IsEmpty());
    EXPECT_EQ(Str(m_photo.m_rcDest), dest);
    EXPECT_EQ(Str(m_photo.m_rcSrc), src);
    m_photo.FlipVert();
    m_photo.FlipHorz();
    EXPECT_EQ(m_photo.RotateView(90), 0);
    PumpPending();  // painting an empty picture draws only the background
}

TEST_F(PhotoWndTest, HandCursorsAreResourcesOfTheLibrary)
{
    for (UINT id : {IDC_PHOTO_HAND_GRAB, IDC_PHOTO_HAND_OPEN}) {
        HRSRC hRes = ::FindResourceW(CPhotoCursors::ResourceModule(), MAKEINTRESOURCEW(id), RT_GROUP_CURSOR);
        ASSERT_NE(hRes, nullptr) << id;
        const DWORD size = ::SizeofResource(CPhotoCursors::ResourceModule(), hRes);
        const BYTE* data = static_cast<const BYTE*>(::LockResource(::LoadResource(CPhotoCursors::ResourceModule(), hRes)));
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(size, 20u);
        const WORD name = data[18] | (data[19] << 8);
        HRSRC hImage = ::FindResourceW(CPhotoCursors::ResourceModule(), MAKEINTRESOURCEW(name), RT_CURSOR);
        ASSERT_NE(hImage, nullptr);
        const std::vector<BYTE> expected = CPhotoCursorImage::CursorResource(id);
        ASSERT_EQ(::SizeofResource(CPhotoCursors::ResourceModule(), hImage), expected.size());
        const BYTE* image = static_cast<const BYTE*>(::LockResource(::LoadResource(CPhotoCursors::ResourceModule(), hImage)));
        EXPECT_EQ(std::vector<BYTE>(image, image + expected.size()), expected);
        EXPECT_NE(CPhotoCursors::Load(id), nullptr);
    }
    EXPECT_NE(CPhotoCursors::Load(IDC_PHOTO_HAND_GRAB), CPhotoCursors::Load(IDC_PHOTO_HAND_OPEN));
}

TEST_F(PhotoWndTest, AnimatedPictureIsPlayedByAChildThatFollowsTheView)
{
    GifPlan s{100, 50, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 0, 0, {}};
    s.frames.push_back(SolidFrame(0, 0, 100, 50, 1));
    s.frames.push_back(SolidFrame(0, 0, 100, 50, 2));
    s.frames[0].delayCs = 2;
    s.frames[1].delayCs = 2;
    ASSERT_TRUE(WriteGif(m_dir.Path("anim.gif"), s));
    m_photo.Open(CString(m_dir.WidePath("anim.gif")));
    m_photo.SetViewMode(0);
    ASSERT_TRUE(m_photo.m_bAnimate);
    ASSERT_NE(m_photo.m_pGifCtrl, nullptr);
    CAniGIFViewCtrl* pFirst = m_photo.m_pGifCtrl;
    EXPECT_TRUE(pFirst->m_bLoaded);
    EXPECT_TRUE(::IsWindowVisible(pFirst->GetSafeHwnd()));
    CRect rc;
    pFirst->GetWindowRect(&rc);
    m_photo.ScreenToClient(&rc);
    EXPECT_EQ(Str(rc), Str(m_photo.m_rcView));
    EXPECT_EQ(Str(m_photo.m_rcView), Str({0, 100, 800, 500}));

    m_photo.Play();
    EXPECT_EQ(m_photo.m_nPlayState, 2);
    EXPECT_TRUE(pFirst->IsPlayThreadRunning());
    for (int i = 0; i < 20; ++i) {
        PumpPending();
        ::Sleep(5);
    }
    m_photo.Stop();
    EXPECT_EQ(m_photo.m_nPlayState, 0);
    EXPECT_FALSE(pFirst->IsPlayThreadRunning());

    // A still picture hides and stops the child; a new animation gets a fresh child.
    m_photo.Play();
    OpenPng(400, 300);
    EXPECT_FALSE(m_photo.m_bAnimate);
    EXPECT_FALSE(::IsWindowVisible(m_photo.m_pGifCtrl->GetSafeHwnd()));
    EXPECT_FALSE(m_photo.m_pGifCtrl->IsPlayThreadRunning());
    m_photo.Stop();
    m_photo.Open(CString(m_dir.WidePath("anim.gif")));
    EXPECT_TRUE(m_photo.m_bAnimate);
    m_photo.Play();
    EXPECT_TRUE(m_photo.m_pGifCtrl->IsPlayThreadRunning());
    // The window goes while the animation plays (TearDown): the child's thread is ended first.
}

namespace {

COLORREF HostPixel(const CWnd& host, int x, int y)
{
    COLORREF c = CLR_INVALID;
    zp::automation::PixelAt(host.GetSafeHwnd(), x, y, c);
    return c;
}

}  // namespace

TEST_F(PhotoWndTest, PaintShowsTheFittedPictureOnBlack)
{
    OpenPng(400, 200);  // fitted to 800 x 400, centred from y = 100
    m_photo.UpdateWindow();
    zp::automation::PumpUntilIdle();
    struct Probe {
        int x, y;
        COLORREF expected;
    } probes[] = {
        {100, 150, RGB(255, 0, 0)}, {700, 150, RGB(0, 255, 0)}, {100, 450, RGB(0, 0, 255)},
        {700, 450, RGB(255, 255, 255)}, {400, 50, RGB(0, 0, 0)}, {400, 550, RGB(0, 0, 0)},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(HostPixel(m_host, p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST_F(PhotoWndTest, PaintShowsTheDraggedPartOfAZoomedPicture)
{
    OpenPng(400, 300);
    m_photo.SetZoomScale(4.0);  // 1600 x 1200: the red quarter fills the window
    zp::automation::PumpUntilIdle();
    EXPECT_EQ(HostPixel(m_host, 400, 300), RGB(255, 0, 0));
    m_photo.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(790, 590));
    m_photo.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-20, -20));  // as far as it goes
    m_photo.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(-20, -20));
    zp::automation::PumpUntilIdle();
    EXPECT_EQ(Str(m_photo.m_rcDest), Str({-800, -600, 800, 600}));
    EXPECT_EQ(Str(m_photo.m_rcSrc), Str({200, 150, 400, 300}));
    EXPECT_EQ(HostPixel(m_host, 400, 300), RGB(255, 255, 255));  // the white quarter now
    EXPECT_EQ(HostPixel(m_host, 10, 10), RGB(255, 255, 255));
}

TEST_F(PhotoWndTest, CursorIsTheOpenHandOnlyOverADraggablePicture)
{
    OpenPng(1600, 1200);
    const LPARAM hit = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    EXPECT_EQ(m_photo.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_photo.GetSafeHwnd()), hit), TRUE);
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
    m_photo.SetZoomScale(2.0);
    EXPECT_EQ(m_photo.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_photo.GetSafeHwnd()), hit), TRUE);
    EXPECT_EQ(::GetCursor(), CPhotoCursors::Load(IDC_PHOTO_HAND_OPEN));
    m_photo.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(::GetCursor(), CPhotoCursors::Load(IDC_PHOTO_HAND_GRAB));
    m_photo.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
}

TEST_F(PhotoWndTest, AnimationIsPaintedByTheChildAndTheWindowPaintsBlackAround)
{
    GifPlan s{100, 50, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 0, 0, {}};
    s.frames.push_back(SolidFrame(0, 0, 100, 50, 1));
    s.frames.push_back(SolidFrame(0, 0, 100, 50, 3));
    s.frames[0].delayCs = 3;
    s.frames[1].delayCs = 3;
    ASSERT_TRUE(WriteGif(m_dir.Path("anim.gif"), s));
    m_photo.Open(CString(m_dir.WidePath("anim.gif")));
    m_photo.SetViewMode(0);
    m_photo.Play();
    bool sawRed = false, sawBlue = false;
    for (int i = 0; i < 60 && !(sawRed && sawBlue); ++i) {
        zp::automation::PumpFor(5);
        const COLORREF c = HostPixel(m_host, 400, 300);
        sawRed |= c == RGB(255, 0, 0);
        sawBlue |= c == RGB(0, 0, 255);
    }
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawBlue);
    EXPECT_EQ(HostPixel(m_host, 400, 50), RGB(0, 0, 0));
    EXPECT_EQ(HostPixel(m_host, 400, 550), RGB(0, 0, 0));
    m_photo.Stop();
}

TEST_F(PhotoWndTest, DraggingAZoomedAnimationMovesItsChild)
{
    GifPlan plan{100, 50, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 0, 0, {}};
    plan.frames.push_back(SolidFrame(0, 0, 100, 50, 1));
    plan.frames.push_back(SolidFrame(0, 0, 100, 50, 2));
    ASSERT_TRUE(WriteGif(m_dir.Path("anim.gif"), plan));
    m_photo.Open(CString(m_dir.WidePath("anim.gif")));
    m_photo.SetZoomScale(16.0);  // 1600 x 800
    ASSERT_TRUE(m_photo.m_bAnimate);
    ASSERT_TRUE(m_photo.m_bScrollable);
    auto childRect = [&] {
        CRect rc;
        m_photo.m_pGifCtrl->GetWindowRect(&rc);
        m_photo.ScreenToClient(&rc);
        return Str(rc);
    };
    EXPECT_EQ(childRect(), Str({0, 0, 1600, 800}));
    // The child's own button and move messages reach the photo window in its coordinates.
    m_photo.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300));
    m_photo.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 250));
    EXPECT_EQ(Str(m_photo.m_rcDest), Str({-100, -50, 1500, 750}));
    EXPECT_EQ(childRect(), Str({-100, -50, 1500, 750}));
    // The pointer now at 350 of this window is 450 of the moved child: 50 to the right.
    m_photo.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(350, 250));
    EXPECT_EQ(childRect(), Str({-50, -50, 1550, 750}));
    m_photo.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(350, 250));
}

// A photo taken with the camera turned: its EXIF orientation (a quarter turn clockwise) stands it
// up when it is opened, so the window's sizes, the information record and the painted pixels are
// those of the upright picture, and a rotation turns it further from there.
TEST_F(PhotoWndTest, ExifOrientedPhotoIsShownUprightWithItsShownSize)
{
    ASSERT_TRUE(WriteJpeg(m_dir.Path("turned.jpg"), QuadrantImage(400, 300), 95, 6));
    m_photo.Open(CString(m_dir.WidePath("turned.jpg")));
    m_photo.SetViewMode(0);
    ASSERT_TRUE(m_photo.m_bLoaded);
    EXPECT_EQ(m_photo.m_nImageWidth, 300);
    EXPECT_EQ(m_photo.m_nImageHeight, 400);
    EXPECT_EQ(Str(m_photo.m_rcView), Str({175, 0, 625, 600}));  // 450 x 600, centred
    zorbel_photo_info info;
    ASSERT_EQ(m_photo.GetPhotoInfo(&info), 1);
    EXPECT_EQ(Narrow(info.strPixelSize), "300 x 400");
    m_photo.UpdateWindow();
    zp::automation::PumpUntilIdle();
    // Stored red, green / blue, white; turned clockwise: blue, red / white, green.
    auto near = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) < 24 && std::abs(GetGValue(a) - GetGValue(b)) < 24 &&
               std::abs(GetBValue(a) - GetBValue(b)) < 24;
    };
    struct Probe {
        int x, y;
        COLORREF expected;
    } upright[] = {{250, 100, RGB(0, 0, 255)}, {550, 100, RGB(255, 0, 0)}, {250, 500, RGB(255, 255, 255)},
                   {550, 500, RGB(0, 255, 0)}, {100, 300, RGB(0, 0, 0)}};
    for (const Probe& p : upright)
        EXPECT_TRUE(near(HostPixel(m_host, p.x, p.y), p.expected)) << p.x << "," << p.y;

    m_photo.RotateView(90);  // a further quarter turn: the picture stands on its head
    ASSERT_EQ(m_photo.GetPhotoInfo(&info), 1);
    EXPECT_EQ(Narrow(info.strPixelSize), "400 x 300");
    m_photo.UpdateWindow();
    zp::automation::PumpUntilIdle();
    const Probe turned[] = {{200, 150, RGB(255, 255, 255)}, {600, 150, RGB(0, 0, 255)}, {200, 450, RGB(0, 255, 0)},
                            {600, 450, RGB(255, 0, 0)}};
    for (const Probe& p : turned)
        EXPECT_TRUE(near(HostPixel(m_host, p.x, p.y), p.expected)) << "turned " << p.x << "," << p.y;
}

// ZoomAt keeps the picture point under the anchor where it is, from the fit and from a zoom, and
// stops at the picture's edges; a picture smaller than the window stays centred.
TEST_F(PhotoWndTest, ZoomAtKeepsThePointUnderTheAnchor)
{
    OpenPng(1600, 1200);
    struct Case {
        double scale;
        CPoint anchor;
        RECT dest;
    } const cases[] = {
        // From the fit (0.5): the picture point (400, 200) under (200, 100) stays there at 1.0.
        {1.0, CPoint(200, 100), {-200, -100, 1400, 1100}},
        // From 1.0 at the window's middle: (600, 400) of the picture stays under (400, 300).
        {2.0, CPoint(400, 300), {-800, -500, 2400, 1900}},
        // Out again at the top-left corner: the picture would leave the window's right and bottom
        // uncovered there, so it is held at the edges.
        {0.6, CPoint(0, 0), {-160, -120, 800, 600}},
        // Smaller than the window: centred, whatever the anchor.
        {0.25, CPoint(10, 10), {200, 150, 600, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        m_photo.ZoomAt(c.scale, c.anchor);
        EXPECT_EQ(m_photo.GetViewMode(), 2);
        EXPECT_DOUBLE_EQ(m_photo.m_dScale, c.scale);
        EXPECT_EQ(Str(m_photo.m_rcDest), Str(c.dest));
        // The visible part of the picture starts where the destination says (to a pixel).
        if (c.dest.left < 0) {
            EXPECT_NEAR(m_photo.m_rcSrc.left, -c.dest.left / c.scale, 1.0);
            EXPECT_NEAR(m_photo.m_rcSrc.top, -c.dest.top / c.scale, 1.0);
        }
    }
    m_photo.ZoomAt(0.0, CPoint(5, 5));
    EXPECT_DOUBLE_EQ(m_photo.m_dScale, 0.25) << "a zero factor changed the view";
}

TEST_F(PhotoWndTest, AnimatedPngAndWebPPlayInTheChildStillOnesAreDrawnHere)
{
    const std::string d = m_dir.Path("");
    const std::string ff = "timeout 60 ffmpeg -nostdin -hide_banner -loglevel error -y ";
    ASSERT_EQ(std::system((ff + "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 4 " + d + "/f%d.png").c_str()), 0);
    const std::string makers[] = {
        ff + "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 4 -plays 0 -f apng " + d + "/anim.apng",
        ff + "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 4 -plays 0 -f apng " + d + "/anim-named.png",
        "timeout 60 img2webp -loop 0 -lossless -d 100 " + d + "/f1.png " + d + "/f2.png " + d + "/f3.png -o " + d +
            "/anim.webp >/dev/null 2>&1",
        "timeout 60 img2webp -lossless " + d + "/f1.png -o " + d + "/one-frame.webp >/dev/null 2>&1",
        "timeout 60 cwebp -quiet " + d + "/f1.png -o " + d + "/still.webp",
    };
    for (const std::string& make : makers)
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
    // An animated GIF whose screen is beyond the animation bound (4200 x 4100) though within the
    // picture library's: the still first frame is shown instead.
    GifPlan big{4200, 4100, {{0, 0, 0}, {255, 0, 0}}, 0, 0, {SolidFrame(0, 0, 4, 4, 1), SolidFrame(0, 0, 4, 4, 0)}};
    ASSERT_TRUE(WriteGif(m_dir.Path("beyond.gif"), big));
    struct Case {
        const char* file;
        BOOL animated;
    } cases[] = {
        {"anim.apng", TRUE},      {"anim-named.png", TRUE}, {"anim.webp", TRUE},   {"f1.png", FALSE},
        {"one-frame.webp", FALSE}, {"still.webp", FALSE},    {"beyond.gif", FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        m_photo.Open(CString(m_dir.WidePath(c.file)));
        m_photo.SetViewMode(0);
        ASSERT_TRUE(m_photo.m_bLoaded);
        EXPECT_EQ(m_photo.m_bAnimate, c.animated);
        if (!c.animated) {
            if (m_photo.m_pGifCtrl) {
                EXPECT_FALSE(::IsWindowVisible(m_photo.m_pGifCtrl->GetSafeHwnd()));
            }
            continue;
        }
        ASSERT_NE(m_photo.m_pGifCtrl, nullptr);
        EXPECT_TRUE(m_photo.m_pGifCtrl->m_bLoaded);
        EXPECT_EQ(m_photo.m_pGifCtrl->m_fileInfo.nWidth, 64);
        EXPECT_EQ(m_photo.m_pGifCtrl->m_fileInfo.nHeight, 48);
        // Fitted as a GIF is: 800 x 600 in the window's 800 x 600.
        EXPECT_EQ(Str(m_photo.m_rcView), Str({0, 0, 800, 600}));
        m_photo.Play();
        EXPECT_TRUE(m_photo.m_pGifCtrl->IsPlayThreadRunning());
        for (int i = 0; i < 20; ++i) {
            PumpPending();
            ::Sleep(5);
        }
        m_photo.Stop();
        EXPECT_FALSE(m_photo.m_pGifCtrl->IsPlayThreadRunning());
    }
}
// A refused picture says why through the window's error code, and a good one clears it.
TEST_F(PhotoWndTest, RefusedPicturesSayWhyThroughTheErrorCode)
{
    ASSERT_TRUE(WritePng(m_dir.Path("good.png"), QuadrantImage(40, 30), false));
    ASSERT_TRUE(WriteJpeg(m_dir.Path("good.jpg"), QuadrantImage(64, 48)));
    const std::vector<std::uint8_t> jpeg = ReadBytes(m_dir.Path("good.jpg"));
    ASSERT_TRUE(WriteBytes(m_dir.Path("cut.jpg"), std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)));
    ASSERT_TRUE(WriteBytes(m_dir.Path("words.jpg"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'}));
    // A PNG header naming 20000 x 20000 pixels, more than a picture may have.
    std::vector<std::uint8_t> huge = ReadBytes(m_dir.Path("good.png"));
    for (size_t at : {16u, 20u}) {
        huge[at] = 0;
        huge[at + 1] = 0;
        huge[at + 2] = 0x4E;
        huge[at + 3] = 0x20;
    }
    ASSERT_TRUE(WriteBytes(m_dir.Path("huge.png"), huge));
    const struct {
        const char* name;
        DWORD error;
    } cases[] = {
        {"good.png", ZORBEL_PHOTO_ERROR_NONE},     {"missing.jpg", ZORBEL_PHOTO_ERROR_FILE},
        {"good.jpg", ZORBEL_PHOTO_ERROR_NONE},     {"words.jpg", ZORBEL_PHOTO_ERROR_FORMAT},
        {"huge.png", ZORBEL_PHOTO_ERROR_TOO_LARGE}, {"cut.jpg", ZORBEL_PHOTO_ERROR_DAMAGED},
        {"good.png", ZORBEL_PHOTO_ERROR_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_photo.Open(CString(m_dir.WidePath(c.name)));
        EXPECT_EQ(m_photo.m_dwErrorCode, c.error);
        EXPECT_EQ(m_photo.m_bLoaded, c.error == ZORBEL_PHOTO_ERROR_NONE ? TRUE : FALSE);
    }
}

// FIFOs, sockets, folders and devices named as every still format, and links to them: the open
// returns at once with the file error and shows nothing.
TEST_F(PhotoWndTest, SpecialFilesNamedAsPicturesAreRefusedAtOnce)
{
    SpecialFiles special(m_dir.Path(""), {".jpg", ".jpeg", ".png", ".bmp", ".gif", ".webp", ".tif", ".tiff", ".ico", ".cur"});
    ASSERT_TRUE(special.Valid());
    special.StartWatchdog(std::chrono::seconds(3));
    for (const std::string& name : special.Names()) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        m_photo.Open(CString(m_dir.WidePath(name)));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0)
            << "the open waited on the file";
        EXPECT_FALSE(m_photo.m_bLoaded);
        EXPECT_EQ(m_photo.m_dwErrorCode, static_cast<DWORD>(ZORBEL_PHOTO_ERROR_FILE));
    }
}

// An icon's largest image is shown, with its transparent parts black.
TEST_F(PhotoWndTest, IconShowsItsLargestImage)
{
    // One 24-bit entry of 8 x 4 red pixels whose AND mask makes the left half transparent.
    std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0, 8, 4, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 22, 0, 0, 0};
    const std::uint8_t header[40] = {40, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 1, 0, 24};
    ico.insert(ico.end(), header, header + 40);
    for (int i = 0; i < 8 * 4; ++i)
        ico.insert(ico.end(), {0, 0, 255});
    for (int y = 0; y < 4; ++y)
        ico.insert(ico.end(), {0xF0, 0, 0, 0});
    const std::uint32_t bytes = static_cast<std::uint32_t>(ico.size() - 22);
    for (int k = 0; k < 4; ++k)
        ico[14 + static_cast<size_t>(k)] = static_cast<std::uint8_t>(bytes >> (8 * k));
    ASSERT_TRUE(WriteBytes(m_dir.Path("red.ico"), ico));
    m_photo.Open(CString(m_dir.WidePath("red.ico")));
    ASSERT_TRUE(m_photo.m_bLoaded) << "error " << m_photo.m_dwErrorCode;
    EXPECT_EQ(m_photo.m_nImageWidth, 8);
    EXPECT_EQ(m_photo.m_nImageHeight, 4);
    EXPECT_EQ(m_photo.m_image.GetPixelColor(1, 1), RGB(0, 0, 0));
    EXPECT_EQ(m_photo.m_image.GetPixelColor(6, 1), RGB(255, 0, 0));
}

// A partial invalidation away from the window's origin (a menu closing over part of the picture):
// the window paints that part again, pixel for pixel as a full paint shows it, and nothing else.
TEST_F(PhotoWndTest, APartialInvalidationRepaintsExactlyThatPart)
{
    OpenPng(400, 200);  // fitted to 800 x 400, centred from y = 100
    m_photo.UpdateWindow();
    // The reference: a whole repaint in the drawing mode of the paints that follow a first one.
    m_photo.Invalidate(FALSE);
    m_photo.UpdateWindow();
    zp::automation::PumpUntilIdle();
    std::vector<std::uint32_t> full, after;
    int w = 0, h = 0;
    ASSERT_TRUE(zp::automation::ReadPixels(m_host.GetSafeHwnd(), full, w, h));

    struct Case {
        const char* name;
        RECT invalid;
    } cases[] = {
        {"across the quarters' corner", {350, 250, 470, 330}},
        {"over the picture's top edge", {600, 60, 700, 140}},
        {"one pixel at the right bottom", {799, 599, 800, 600}},
    };
    for (const Case& c : cases) {
        // Stale pixels everywhere, as if something had covered the window.
        {
            CClientDC dc(&m_photo);
            dc.FillSolidRect(CRect(0, 0, 800, 600), RGB(1, 2, 3));
        }
        m_photo.InvalidateRect(&c.invalid, FALSE);
        m_photo.UpdateWindow();
        zp::automation::PumpUntilIdle();
        ASSERT_TRUE(zp::automation::ReadPixels(m_host.GetSafeHwnd(), after, w, h));
        int wrongInside = 0, paintedOutside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                const POINT pt{x, y};
                if (::PtInRect(&c.invalid, pt))
                    wrongInside += (after[i] & 0xFFFFFF) != (full[i] & 0xFFFFFF);
                else
                    paintedOutside += (after[i] & 0xFFFFFF) != 0x010203;
            }
        EXPECT_EQ(wrongInside, 0) << c.name << ": pixels of the invalid part that differ from a full paint";
        EXPECT_EQ(paintedOutside, 0) << c.name << ": pixels painted outside the invalid part";
    }
}

// Black text on a transparent PNG: drawn on black by default (where it cannot be seen), over the
// checkerboard once chosen, whose squares stay laid from the picture's corner when it is zoomed,
// turned and flipped while the opaque pixels stay as they are.
TEST_F(PhotoWndTest, TransparentPictureIsDrawnOverTheChosenBackground)
{
    // Left half clear, right half opaque black.
    RgbaImage img{200, 200, std::vector<Rgba>(200 * 200)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            img.At(x, y) = x < 100 ? Rgba{255, 255, 255, 0} : Rgba{0, 0, 0, 255};
    ASSERT_TRUE(WritePng(m_dir.Path("clear.png"), img, true));
    m_photo.Open(CString(m_dir.WidePath("clear.png")));
    m_photo.SetViewMode(0);
    ASSERT_TRUE(m_photo.m_bLoaded);
    zp::automation::PumpUntilIdle();
    ASSERT_EQ(Str(m_photo.m_rcDest), Str({100, 0, 700, 600}));
    EXPECT_EQ(HostPixel(m_host, 104, 4), RGB(0, 0, 0)) << "black behind the picture by default";

    EXPECT_FALSE(m_photo.SetBackground(CLR_INVALID));
    ASSERT_TRUE(m_photo.SetBackground(ZORBEL_PHOTO_BACKGROUND_CHECKERBOARD));
    // The square's shade at a client point, counted from the picture's corner on the device.
    auto checker = [this](int x, int y) {
        const int cx = x - m_photo.m_rcDest.left, cy = y - m_photo.m_rcDest.top;
        return (cx / 8 + cy / 8) % 2 ? RGB(0x99, 0x99, 0x99) : RGB(0xCC, 0xCC, 0xCC);
    };
    // Probes at the middle of a square: 4 pixels past a multiple of 8 from the picture's corner.
    auto centre = [](int v, int origin) { return origin + (v - origin) / 8 * 8 + 4; };
    struct Probe {
        const char* view;
        POINT clear, opaque;
    };
    auto check = [&](const Probe& p) {
        zp::automation::PumpUntilIdle();
        const CRect& d = m_photo.m_rcDest;
        for (int dx : {0, 8}) {
            const int x = centre(p.clear.x, d.left) + dx, y = centre(p.clear.y, d.top);
            EXPECT_EQ(HostPixel(m_host, x, y), checker(x, y)) << p.view << " clear at " << x << "," << y;
        }
        EXPECT_EQ(HostPixel(m_host, p.opaque.x, p.opaque.y), RGB(0, 0, 0)) << p.view << " opaque";
    };
    check({"fitted", {104, 4}, {600, 300}});
    EXPECT_EQ(HostPixel(m_host, 50, 300), RGB(0, 0, 0)) << "the window around the picture stays black";

    m_photo.SetZoomScale(4.0);  // 800 x 800 from the top
    ASSERT_EQ(Str(m_photo.m_rcDest), Str({0, 0, 800, 800}));
    check({"zoomed", {200, 300}, {600, 300}});
    // Dragged up by 22 pixels: the squares move with the picture.
    m_photo.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300));
    m_photo.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(400, 278));
    m_photo.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(400, 278));
    ASSERT_LT(m_photo.m_rcDest.top, 0);
    check({"dragged", {200, 300}, {600, 300}});

    m_photo.RotateView(90);  // the clear half comes to the top
    check({"turned", {400, 100}, {400, 500}});
    m_photo.FlipVert();  // and goes to the bottom
    check({"flipped", {400, 500}, {400, 100}});
}
