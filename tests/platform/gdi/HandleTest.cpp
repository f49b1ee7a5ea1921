// Null, stale, made-up and wrong-kind handles fail the calls as the system fails them, and objects
// in use by a DC are not pulled out from under it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "GdiTestUtil.h"

using gditest::DibCanvas;

namespace {

// Handles that must be refused, plus one live brush. wrongKind is that same brush under another
// type, so the brush has to outlive the checks and is deleted once, by the test.
struct BadHandles {
    HDC deletedDc;
    HBRUSH deletedBrush;
    HBITMAP deletedBitmap;
    HDC madeUp;
    HDC wrongKind;  // a brush handle where a DC belongs
    HBRUSH brush;
};

// The deleted handles are real values that were valid a moment ago. The tests count on objects
// created later not receiving the same values.
BadHandles Make() {
    BadHandles h{};
    h.deletedDc = CreateCompatibleDC(nullptr);
    DeleteDC(h.deletedDc);
    h.deletedBrush = CreateSolidBrush(RGB(1, 1, 1));
    DeleteObject(h.deletedBrush);
    h.deletedBitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    DeleteObject(h.deletedBitmap);
    h.madeUp = reinterpret_cast<HDC>(static_cast<std::uintptr_t>(0x12345678));
    h.brush = CreateSolidBrush(RGB(2, 2, 2));
    h.wrongKind = reinterpret_cast<HDC>(h.brush);
    return h;
}

TEST(StaleHandles, DcCallsFailWithTheirErrorValues) {
    BadHandles h = Make();
    DibCanvas good(4, 4);
    RECT rc{0, 0, 2, 2};
    // Covers null, deleted, never issued, wrong kind and the all-ones HGDI_ERROR value, which some
    // calls return on failure and a caller might pass on.
    for (HDC bad : {static_cast<HDC>(nullptr), h.deletedDc, h.madeUp, h.wrongKind,
                    reinterpret_cast<HDC>(HGDI_ERROR)}) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(bad));
        // The brush is valid, so only the DC can cause the failure.
        EXPECT_EQ(SelectObject(bad, h.brush), nullptr);
        EXPECT_FALSE(DeleteDC(bad));
        // The blits are tried with the bad handle as destination and as source, the other side
        // being a working DC.
        EXPECT_FALSE(BitBlt(bad, 0, 0, 2, 2, good.dc(), 0, 0, SRCCOPY));
        EXPECT_FALSE(BitBlt(good.dc(), 0, 0, 2, 2, bad, 0, 0, SRCCOPY));
        EXPECT_FALSE(StretchBlt(good.dc(), 0, 0, 4, 4, bad, 0, 0, 2, 2, SRCCOPY));
        EXPECT_FALSE(TransparentBlt(good.dc(), 0, 0, 2, 2, bad, 0, 0, 2, 2, RGB(255, 0, 255)));
        EXPECT_FALSE(TransparentBlt(bad, 0, 0, 2, 2, good.dc(), 0, 0, 2, 2, RGB(255, 0, 255)));
        EXPECT_EQ(FillRect(bad, &rc, h.brush), 0);
        RECT box{1, 1, 1, 1};
        EXPECT_EQ(GetClipBox(bad, &box), ERROR);
        EXPECT_EQ(SetMapMode(bad, MM_ANISOTROPIC), 0);
        EXPECT_EQ(GetMapMode(bad), 0);
        EXPECT_FALSE(SetWindowExtEx(bad, 1, 1, nullptr));
        EXPECT_FALSE(SetViewportOrgEx(bad, 1, 1, nullptr));
        // Colour calls report CLR_INVALID, since 0 is a real colour, black.
        EXPECT_EQ(SetBkColor(bad, 0), CLR_INVALID);
        EXPECT_EQ(GetBkColor(bad), CLR_INVALID);
        EXPECT_EQ(SetBkMode(bad, OPAQUE), 0);
        EXPECT_EQ(SetTextColor(bad, 0), CLR_INVALID);
        EXPECT_EQ(SetStretchBltMode(bad, HALFTONE), 0);
        EXPECT_EQ(GetDeviceCaps(bad, TECHNOLOGY), 0);
        EXPECT_EQ(CreateCompatibleBitmap(bad, 4, 4), nullptr);
        EXPECT_EQ(SelectPalette(bad, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE), nullptr);
        EXPECT_EQ(RealizePalette(bad), UINT(GDI_ERROR));
        EXPECT_EQ(GetPixel(bad, 0, 0), CLR_INVALID);
        EXPECT_FALSE(TextOutW(bad, 0, 0, u"x", 1));
        EXPECT_EQ(ReleaseDC(nullptr, bad), 0);
        // Null is left out because CreateCompatibleDC(nullptr) is a valid request for a DC
        // matching the screen.
        if (bad) {
            EXPECT_EQ(CreateCompatibleDC(bad), nullptr);
        }
    }
    DeleteObject(h.brush);
}

TEST(StaleHandles, ObjectCallsFailWithTheirErrorValues) {
    BadHandles h = Make();
    DibCanvas good(4, 4);
    RECT rc{0, 0, 2, 2};
    for (HGDIOBJ bad : {static_cast<HGDIOBJ>(nullptr), static_cast<HGDIOBJ>(h.deletedBrush),
                        static_cast<HGDIOBJ>(h.deletedBitmap), static_cast<HGDIOBJ>(h.madeUp),
                        static_cast<HGDIOBJ>(good.dc())}) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(bad));
        // The canvas DC in the list is a live object of the wrong kind. It has a type of its own,
        // so only the delete and the FillRect below are expected to refuse it.
        if (bad != good.dc()) {
            EXPECT_FALSE(DeleteObject(bad));
            EXPECT_EQ(SelectObject(good.dc(), bad), nullptr);
            BITMAP bm{};
            EXPECT_EQ(GetObjectW(bad, sizeof(bm), &bm), 0);
            EXPECT_EQ(GetObjectType(bad), 0u);
        } else {
            EXPECT_FALSE(DeleteObject(bad));  // DCs go with DeleteDC, not DeleteObject
        }
        EXPECT_EQ(FillRect(good.dc(), &rc, static_cast<HBRUSH>(bad)), 0);
    }
    EXPECT_EQ(GetStockObject(-1), nullptr);
    // 9 is a gap in the stock object numbers, between NULL_PEN (8) and OEM_FIXED_FONT (10).
    EXPECT_EQ(GetStockObject(9), nullptr);
    EXPECT_EQ(GetStockObject(STOCK_LAST + 1), nullptr);
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));  // stock objects survive it
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), DWORD(OBJ_BRUSH));
}

// The two kinds differ: deleting a selected bitmap fails and changes nothing, while deleting a
// selected brush succeeds but takes effect when the DC lets go of it.
TEST(StaleHandles, ABitmapInUseCannotBeDeletedAndABrushGoesWhenLetGo) {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ oldBitmap = SelectObject(mem, bmp);
    ASSERT_NE(oldBitmap, nullptr);
    EXPECT_FALSE(DeleteObject(bmp));
    EXPECT_EQ(GetObjectType(bmp), DWORD(OBJ_BITMAP));

    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldBrush = SelectObject(mem, brush);
    EXPECT_TRUE(DeleteObject(brush));  // deferred while selected
    // The brush still paints after its delete, which shows the DC kept it alive.
    EXPECT_TRUE(PatBlt(mem, 0, 0, 4, 4, PATCOPY));
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 0, 255));
    // Even a brush marked for deletion is returned as the previous object; this swap is what
    // finally frees it.
    EXPECT_EQ(SelectObject(mem, oldBrush), brush);
    EXPECT_EQ(GetObjectType(brush), 0u);  // gone once the DC let go of it

    EXPECT_EQ(SelectObject(mem, oldBitmap), bmp);
    EXPECT_TRUE(DeleteObject(bmp));
    // Now that the bitmap is deleted, its handle is as stale as any other.
    EXPECT_EQ(SelectObject(mem, bmp), nullptr);
    EXPECT_TRUE(DeleteDC(mem));
    // A DC deleted with a bitmap still selected frees that bitmap for deletion.
    HDC mem2 = CreateCompatibleDC(nullptr);
    HBITMAP bmp2 = CreateBitmap(2, 2, 1, 32, nullptr);
    SelectObject(mem2, bmp2);
    EXPECT_TRUE(DeleteDC(mem2));
    EXPECT_TRUE(DeleteObject(bmp2));
}

TEST(StaleHandles, RegionsAndSystemColourBrushes) {
    HRGN rgn = CreateRectRgn(0, 0, 2, 2);
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    EXPECT_EQ(SelectObject(gone, rgn), HGDI_ERROR);  // a region's failure value
    DibCanvas c(4, 4);
    // Selecting a region returns its complexity instead of a previous object; one rectangle is
    // SIMPLEREGION.
    EXPECT_EQ(SelectObject(c.dc(), rgn), reinterpret_cast<HGDIOBJ>(SIMPLEREGION));
    DeleteObject(rgn);
    // The region was deleted just above, so both destination and source are stale.
    EXPECT_EQ(CombineRgn(rgn, rgn, nullptr, RGN_COPY), ERROR);

    // A system colour index + 1 stands for that colour's brush, as window classes use it.
    SelectClipRgn(c.dc(), nullptr);
    RECT all{0, 0, 4, 4};
    EXPECT_NE(FillRect(c.dc(), &all, reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_WINDOW + 1))), 0);
    // (3, 3) lies outside the 2 by 2 region selected earlier, so this holds only because the clip
    // was reset first.
    EXPECT_EQ(c.At(3, 3), GetSysColor(COLOR_WINDOW) & 0xFFFFFF);
    HBRUSH sys = GetSysColorBrush(COLOR_WINDOWTEXT);
    ASSERT_NE(sys, nullptr);
    // Asking again gives the same shared handle, not a new brush.
    EXPECT_EQ(GetSysColorBrush(COLOR_WINDOWTEXT), sys);
    EXPECT_TRUE(DeleteObject(sys));
    EXPECT_EQ(GetObjectType(sys), DWORD(OBJ_BRUSH));  // system brushes outlive a delete
    EXPECT_NE(FillRect(c.dc(), &all, sys), 0);
    EXPECT_EQ(c.At(0, 0), GetSysColor(COLOR_WINDOWTEXT) & 0xFFFFFF);
    EXPECT_EQ(GetSysColorBrush(-1), nullptr);
    EXPECT_EQ(GetSysColorBrush(1000), nullptr);
}

TEST(StaleHandles, SaveAndRestoreRefuseLevelsThatDoNotExist) {
    DibCanvas c(2, 2);
    // Nothing has been saved yet, so even level 1 does not exist.
    EXPECT_FALSE(RestoreDC(c.dc(), 1));
    int level = SaveDC(c.dc());
    EXPECT_EQ(level, 1);
    SetMapMode(c.dc(), MM_ANISOTROPIC);
    // One level is saved, so 2 is too high and 0 is never a level. Neither failed call may use up
    // the saved state, which the next restore needs.
    EXPECT_FALSE(RestoreDC(c.dc(), 2));
    EXPECT_FALSE(RestoreDC(c.dc(), 0));
    EXPECT_TRUE(RestoreDC(c.dc(), -1));
    // The mode set after SaveDC is undone, back to the default.
    EXPECT_EQ(GetMapMode(c.dc()), MM_TEXT);
    // The restore removed the only level, so there is no latest one left.
    EXPECT_FALSE(RestoreDC(c.dc(), -1));
}

}  // namespace
