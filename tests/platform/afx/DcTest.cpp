// Device contexts and drawing objects: memory DCs with bitmaps, fills, selection, mapping modes,
// and the paint DC of a partial invalidation.
#include <zp/Resources.h>

#include "WindowTestUtil.h"
#include "extlib/BmpBytes.h"

namespace {

// Checks the device context and drawing object wrappers by drawing and then reading back pixels,
// handles, extents and return values. CPaintRecorder is the window under test for painting: it
// logs the order of its erase and paint messages and keeps the clip box and paint rectangle it was
// given. The DcTest fixture makes a fresh top window per test, which supplies the client DCs and
// acts as parent to the recorder. Tests that select an object into a DC select the previous one
// back before the locals are destroyed.
class CPaintRecorder : public CWnd {
public:
    std::vector<std::string> m_log;
    CRect m_rcClip;
    CRect m_rcPaint;
    BOOL m_bErase = FALSE;
    // Changing this between two paints lets a pixel's colour tell which paint last reached it.
    COLORREF m_crFill = RGB(0, 255, 0);

protected:
    afx_msg BOOL OnEraseBkgnd(CDC*)
    {
        m_log.push_back("erase");
        return TRUE;
    }
    afx_msg void OnPaint()
    {
        // Constructing the paint DC begins the paint, which sends any pending erase message first.
        // That is why "erase" is logged ahead of "paint", and why the log entry follows this line.
        CPaintDC dc(this);
        m_log.push_back("paint");
        dc.GetClipBox(&m_rcClip);
        m_rcPaint = dc.m_ps.rcPaint;
        m_bErase = dc.m_ps.fErase;
        dc.FillSolidRect(&m_rcClip, m_crFill);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaintRecorder, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

class DcTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so tests can use m_top
    // without checking it.
    void SetUp() override { ASSERT_TRUE(m_top.CreateTop(200, 150)); }
    void TearDown() override
    {
        m_top.DestroyWindow();
        afxtest::PumpPending();
    }
    afxtest::CTopWnd m_top;
};

TEST_F(DcTest, MemoryDcWithBitmapFillsAndReadsPixels)
{
    CClientDC screen(&m_top);
    ASSERT_NE(screen.m_hDC, nullptr);
    EXPECT_EQ(screen.m_hAttribDC, screen.m_hDC);
    EXPECT_FALSE(screen.IsPrinting());

    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&screen, 40, 30));
    BITMAP info{};
    ASSERT_GT(bmp.GetBitmap(&info), 0);
    EXPECT_EQ(info.bmWidth, 40);
    EXPECT_EQ(info.bmHeight, 30);

    // The old bitmap is kept for restoring later: bmp is declared after mem and so destroyed
    // before it, and a bitmap should not be deleted while a DC still holds it.
    CBitmap* pOld = mem.SelectObject(&bmp);
    ASSERT_NE(pOld, nullptr);  // the DC's default bitmap, as a wrapper
    EXPECT_EQ(mem.GetCurrentBitmap(), &bmp);

    mem.FillSolidRect(0, 0, 40, 30, RGB(10, 20, 30));
    CBrush red(RGB(255, 0, 0));
    // Right and bottom are exclusive, so the fill covers x 5 to 14 and y 5 to 9.
    CRect rc(5, 5, 15, 10);
    mem.FillRect(&rc, &red);
    EXPECT_EQ(mem.GetPixel(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(mem.GetPixel(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(mem.GetPixel(14, 9), RGB(255, 0, 0));
    EXPECT_EQ(mem.GetPixel(15, 9), RGB(10, 20, 30));  // right edge outside
    EXPECT_EQ(mem.GetBkColor(), RGB(10, 20, 30));      // FillSolidRect leaves the colour set

    CRect clip;
    EXPECT_NE(mem.GetClipBox(&clip), ERROR);
    EXPECT_EQ(clip, CRect(0, 0, 40, 30));

    // Blit into a second bitmap and scale into a third.
    CDC mem2;
    ASSERT_TRUE(mem2.CreateCompatibleDC(&screen));
    CBitmap bmp2;
    ASSERT_TRUE(bmp2.CreateCompatibleBitmap(&screen, 80, 60));
    CBitmap* pOld2 = mem2.SelectObject(&bmp2);
    EXPECT_TRUE(mem2.StretchBlt(0, 0, 80, 60, &mem, 0, 0, 40, 30, SRCCOPY));
    EXPECT_EQ(mem2.GetPixel(12, 12), RGB(255, 0, 0));  // (6,6) doubled
    EXPECT_EQ(mem2.GetPixel(2, 2), RGB(10, 20, 30));
    // The unscaled copy overwrites the top left of the stretched picture. Pixel (6,6) held source
    // pixel (3,3), the background, after the stretch, so finding red there proves this copy
    // happened.
    EXPECT_TRUE(mem2.BitBlt(0, 0, 40, 30, &mem, 0, 0, SRCCOPY));
    EXPECT_EQ(mem2.GetPixel(6, 6), RGB(255, 0, 0));

    mem2.SelectObject(pOld2);
    mem.SelectObject(pOld);
    // Handles are compared rather than wrapper addresses, so the check does not depend on getting
    // the same wrapper object back.
    EXPECT_EQ(mem.GetCurrentBitmap()->m_hObject, pOld->m_hObject);
}

TEST_F(DcTest, LoadBitmapFromTheApplicationsResources)
{
    const UINT kId = 3001;
    // Pixels are given as 0xRRGGBB, row by row from the top. Pixel (1,1) is therefore index 1 * 3
    // + 1 = 4, white.
    auto bytes = afxtest::MakeBitmapResource(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF, 0x808080});
    ASSERT_TRUE(zp::RegisterResource(nullptr, RT_BITMAP, MAKEINTRESOURCEW(kId), bytes.data(), bytes.size()));
    CBitmap bmp;
    ASSERT_TRUE(bmp.LoadBitmap(kId));
    BITMAP info{};
    ASSERT_GT(bmp.GetBitmap(&info), 0);
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    CClientDC screen(&m_top);
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
    CBitmap* pOld = mem.SelectObject(&bmp);
    EXPECT_EQ(mem.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(mem.GetPixel(2, 0), RGB(0, 0, 255));
    EXPECT_EQ(mem.GetPixel(1, 1), RGB(255, 255, 255));
    mem.SelectObject(pOld);
}

TEST_F(DcTest, MappingModesMapPoints)
{
    CClientDC dc(&m_top);
    ASSERT_NE(dc.m_hDC, nullptr);
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    // The mode must change before the extents are set, because MM_TEXT has fixed extents and
    // ignores new ones. The call returns the previous mode.
    EXPECT_EQ(dc.SetMapMode(MM_ANISOTROPIC), MM_TEXT);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(200, 50);
    dc.SetWindowOrg(10, 0);
    EXPECT_EQ(dc.GetWindowExt(), CSize(100, 100));
    EXPECT_EQ(dc.GetViewportExt(), CSize(200, 50));
    EXPECT_EQ(dc.GetWindowOrg(), CPoint(10, 0));
    CPoint pt(60, 40);
    // x becomes (60 - 10) * 200 / 100 = 100 and y becomes (40 - 0) * 50 / 100 = 20.
    dc.LPtoDP(&pt);
    EXPECT_EQ(pt, CPoint(100, 20));
    dc.DPtoLP(&pt);
    EXPECT_EQ(pt, CPoint(60, 40));
    CSize sz(10, 10);
    // A size is scaled but not shifted by the origin: 10 * 200 / 100 = 20 and 10 * 50 / 100 = 5.
    dc.LPtoDP(&sz);
    EXPECT_EQ(sz, CSize(20, 5));
    EXPECT_EQ(dc.SetMapMode(MM_TEXT), MM_ANISOTROPIC);
    EXPECT_EQ(dc.SetStretchBltMode(HALFTONE) != 0, true);
    EXPECT_EQ(dc.GetStretchBltMode(), HALFTONE);
}

TEST_F(DcTest, PaintDcClipsToTheInvalidPart)
{
    CPaintRecorder wnd;
    ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 100, 80), &m_top, 1));
    wnd.UpdateWindow();
    afxtest::PumpPending();
    EXPECT_EQ(afxtest::Join(wnd.m_log), "erase | paint");  // the first paint covers the whole window
    EXPECT_EQ(wnd.m_rcClip, CRect(0, 0, 100, 80));
    wnd.m_log.clear();
    wnd.m_crFill = RGB(0, 0, 255);

    CRect part(10, 20, 30, 45);
    wnd.InvalidateRect(&part, TRUE);
    // UpdateWindow delivers the paint before it returns, so the log can be checked without pumping
    // messages.
    wnd.UpdateWindow();
    EXPECT_EQ(afxtest::Join(wnd.m_log), "erase | paint");
    EXPECT_EQ(wnd.m_rcClip, part);
    EXPECT_EQ(wnd.m_rcPaint, part);

    // Without the erase flag only the paint comes.
    wnd.m_log.clear();
    wnd.InvalidateRect(&part, FALSE);
    wnd.UpdateWindow();
    EXPECT_EQ(afxtest::Join(wnd.m_log), "paint");
    EXPECT_FALSE(wnd.m_bErase);

    // The fill reached the window's pixels only inside the invalid part.
    CClientDC dc(&wnd);
    // (15,25) lies inside the invalid part, x 10 to 29 and y 20 to 44, and shows the new blue;
    // (50,60) lies outside it.
    EXPECT_EQ(dc.GetPixel(15, 25), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(50, 60), RGB(0, 255, 0));  // still the first, full paint
}

TEST_F(DcTest, AttachDetachAndHandleLookup)
{
    CClientDC screen(&m_top);
    HDC hMem = ::CreateCompatibleDC(screen.m_hDC);
    ASSERT_NE(hMem, nullptr);
    CDC* temp = CDC::FromHandle(hMem);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hDC, hMem);
    {
        CDC owner;
        ASSERT_TRUE(owner.Attach(hMem));
        // Once attached, the lookup gives the owning object instead of the temporary wrapper made
        // above.
        EXPECT_EQ(CDC::FromHandle(hMem), &owner);
        EXPECT_FALSE(owner.Attach(hMem));  // already holds one
        EXPECT_EQ(owner.Detach(), hMem);
        EXPECT_EQ(owner.m_hDC, nullptr);
        EXPECT_EQ(owner.m_hAttribDC, nullptr);
    }
    // Detached, so the owner's end left the DC alive.
    EXPECT_NE(::GetDeviceCaps(hMem, BITSPIXEL), 0);
    // Temporary wrappers are dropped while the handle is still valid, so none is left naming a
    // deleted DC. The temp pointer must not be used after this.
    CDC::DeleteTempMap();
    EXPECT_TRUE(::DeleteDC(hMem));
    EXPECT_EQ(CDC::FromHandle(nullptr), nullptr);
}

TEST_F(DcTest, ObjectsWithoutHandlesFailCleanly)
{
    CDC none;
    EXPECT_EQ(none.GetSafeHdc(), nullptr);
    EXPECT_FALSE(none.BitBlt(0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    EXPECT_EQ(none.GetPixel(0, 0), CLR_INVALID);
    CRect clip(1, 1, 2, 2);
    EXPECT_EQ(none.GetClipBox(&clip), ERROR);
    EXPECT_FALSE(none.DeleteDC());
    // There is no result to check; the call only has to return without a handle to draw on.
    none.FillSolidRect(0, 0, 5, 5, RGB(1, 2, 3));

    CBitmap bmp;
    BITMAP info{};
    EXPECT_EQ(bmp.GetBitmap(&info), 0);
    EXPECT_FALSE(bmp.LoadBitmap(4242));  // no such resource
    EXPECT_EQ(bmp.m_hObject, nullptr);
    EXPECT_FALSE(bmp.DeleteObject());

    CBrush brush;
    ASSERT_TRUE(brush.CreateSolidBrush(RGB(1, 2, 3)));
    // The refused call must leave the first brush in place, which the colour read below confirms.
    EXPECT_FALSE(brush.CreateSolidBrush(RGB(4, 5, 6)));  // one handle per object
    LOGBRUSH lb{};
    ASSERT_GT(brush.GetLogBrush(&lb), 0);
    EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
    EXPECT_EQ(CBrush::FromHandle(static_cast<HBRUSH>(brush.m_hObject)), &brush);
}

TEST_F(DcTest, PalettesAreAcceptedOnTrueColour)
{
    CClientDC dc(&m_top);
    // LOGPALETTE ends in an array of one entry, so the extra member directly behind it provides
    // room for the second of the two entries CreatePalette reads.
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[1];
    } pal{};
    pal.head.palVersion = 0x300;
    pal.head.palNumEntries = 2;
    pal.head.palPalEntry[0] = {255, 0, 0, 0};
    pal.more[0] = {0, 0, 255, 0};
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(&pal.head));
    EXPECT_EQ(palette.GetEntryCount(), 2u);
    PALETTEENTRY entries[2] = {};
    EXPECT_EQ(palette.GetPaletteEntries(0, 2, entries), 2u);
    EXPECT_EQ(entries[1].peBlue, 255);
    CPalette* pOld = dc.SelectPalette(&palette, FALSE);
    EXPECT_NE(pOld, nullptr);
    dc.RealizePalette();
    // palette is destroyed before dc, so it is selected out first.
    dc.SelectPalette(pOld, FALSE);
}

}  // namespace
