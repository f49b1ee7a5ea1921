// The photo window on real windows: opening pictures, fit and zoom, the refused zoom factors,
// rotation, dragging with the mouse, passing input on, the photo information record and the hand
// cursor resources, and the animation child of an animated picture.
#include <gtest/gtest.h>

#include <afxwin.h>
#include <zp/Automation.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <utime.h>

#include "../../libs/imagekit/GifWriter.h"
#include "../../libs/imagekit/TempDir.h"
#include "../../libs/pictbase/PictureWriter.h"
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
