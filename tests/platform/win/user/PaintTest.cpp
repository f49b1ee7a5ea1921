// Painting: the paint DC's clip box, erasing before painting, and what a window DC may touch
// (hidden windows nothing, WS_CLIPCHILDREN and WS_CLIPSIBLINGS honoured).
#include <gtest/gtest.h>

#include "TestWindows.h"
#include "zp/DisplayBackend.h"

using testwin::TheLog;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// Reads a surface pixel of a top-level window as a COLORREF.
COLORREF SurfacePixel(HWND top, int x, int y) {
    auto s = zp::win::GetTopLevelSurface(top);
    if (!s) return 0xFFFFFFFF;
    std::lock_guard lock(s->lock);
    std::uint32_t p = s->pixels[static_cast<size_t>(y) * s->width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

void Fill(HWND hwnd, COLORREF color) {
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &rc, b);
    DeleteObject(b);
    ReleaseDC(hwnd, dc);
}

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        testwin::ClearHooks();
        testwin::Pump();
        TheLog().Clear();
    }
    void TearDown() override {
        for (HWND h : m_windows)
            if (IsWindow(h)) DestroyWindow(h);
        testwin::ClearHooks();
        testwin::Pump();
    }
    HWND Make(DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, int id = 0, LPCWSTR cls = nullptr) {
        HWND h = testwin::Create(style, x, y, cx, cy, parent, id, 0, cls);
        m_windows.push_back(h);
        return h;
    }
    std::vector<HWND> m_windows;
};

}  // namespace

TEST_F(PaintTest, PaintClipBoxIsTheBoundingBoxOfTheInvalidArea) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 150);
    testwin::Pump();
    RECT paintRect{}, clipBox{};
    testwin::SetHook(top, [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT) return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        paintRect = ps.rcPaint;
        GetClipBox(dc, &clipBox);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    });
    struct Case {
        std::vector<RECT> invalid;
        RECT expected;
    };
    const Case cases[] = {
        {{{10, 20, 30, 40}}, {10, 20, 30, 40}},
        {{{10, 20, 30, 40}, {50, 60, 70, 80}}, {10, 20, 70, 80}},
        {{{190, 140, 260, 300}}, {190, 140, 200, 150}},  // cut to the client area
    };
    for (const Case& c : cases) {
        for (const RECT& r : c.invalid) InvalidateRect(top, &r, FALSE);
        RECT update{};
        EXPECT_TRUE(GetUpdateRect(top, &update, FALSE));
        EXPECT_TRUE(EqualRect(&update, &c.expected));
        UpdateWindow(top);
        EXPECT_TRUE(EqualRect(&paintRect, &c.expected))
            << paintRect.left << "," << paintRect.top << "," << paintRect.right << "," << paintRect.bottom;
        EXPECT_TRUE(EqualRect(&clipBox, &c.expected))
            << clipBox.left << "," << clipBox.top << "," << clipBox.right << "," << clipBox.bottom;
        EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));  // validated by BeginPaint
    }
    // Drawing in the paint DC stays inside the clip box.
    testwin::SetHook(top, [](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT) return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT all{0, 0, 200, 150};
        HBRUSH b = CreateSolidBrush(kGreen);
        FillRect(dc, &all, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    });
    Fill(top, kBlue);
    RECT part{40, 40, 60, 60};
    InvalidateRect(top, &part, FALSE);
    UpdateWindow(top);
    EXPECT_EQ(SurfacePixel(top, 50, 50), kGreen);
    EXPECT_EQ(SurfacePixel(top, 39, 50), kBlue);
    EXPECT_EQ(SurfacePixel(top, 60, 50), kBlue);
}

TEST_F(PaintTest, EraseComesBeforePaintOnlyWhenAsked) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, testwin::BrushClassName());
    testwin::Pump();
    for (BOOL erase : {TRUE, FALSE}) {
        TheLog().Clear();
        InvalidateRect(top, nullptr, erase);
        testwin::Pump();
        auto log = TheLog().Only({WM_ERASEBKGND, WM_PAINT});
        std::vector<UINT> kinds;
        for (auto& s : log) kinds.push_back(s.msg);
        if (erase) EXPECT_EQ(kinds, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));  // erased inside BeginPaint
        else EXPECT_EQ(kinds, (std::vector<UINT>{WM_PAINT}));
    }
    // The default erase fills with the class brush (COLOR_WINDOW: white).
    Fill(top, kRed);
    InvalidateRect(top, nullptr, TRUE);
    testwin::Pump();
    EXPECT_EQ(SurfacePixel(top, 50, 50), GetSysColor(COLOR_WINDOW));
}

// A parent DC filled all over, with a child above part of it: with WS_CLIPCHILDREN the child's
// pixels stay; without, the parent paints over them.
TEST_F(PaintTest, ClippingHonoursClipChildrenClipSiblingsAndVisibility) {
    struct Case {
        const char* name;
        DWORD parentStyle;
        DWORD siblingStyle;  // style of the lower sibling that draws
        bool childVisible;
        COLORREF childAreaAfterParentFill;
        COLORREF overlapAfterLowerSiblingFill;
    };
    const Case cases[] = {
        {"clip children", WS_CLIPCHILDREN, 0, true, kBlue, kGreen},
        {"no clip children", 0, 0, true, kRed, kGreen},
        {"clip siblings", WS_CLIPCHILDREN, WS_CLIPSIBLINGS, true, kBlue, kBlue},
        {"hidden child", WS_CLIPCHILDREN, 0, false, kRed, kGreen},
    };
    for (const Case& c : cases) {
        HWND top = Make(WS_POPUP | WS_VISIBLE | c.parentStyle, 0, 0, 200, 200);
        // The lower sibling first (created first is lower in the z-order), then the upper one.
        HWND lower = Make(WS_CHILD | WS_VISIBLE | c.siblingStyle, 60, 60, 80, 80, top, 2);
        HWND child = Make(WS_CHILD | (c.childVisible ? WS_VISIBLE : 0), 20, 20, 80, 80, top, 1);
        testwin::Pump();
        Fill(child, kBlue);
        if (!c.childVisible) {
            EXPECT_EQ(SurfacePixel(top, 30, 30), SurfacePixel(top, 5, 5)) << c.name;  // drew nothing
        }
        Fill(top, kRed);
        EXPECT_EQ(SurfacePixel(top, 30, 30), c.childAreaAfterParentFill) << c.name;
        EXPECT_EQ(SurfacePixel(top, 5, 5), kRed) << c.name;
        if (c.childVisible) Fill(child, kBlue);
        Fill(lower, kGreen);
        // (90,90) is in both children; the upper child covers it.
        EXPECT_EQ(SurfacePixel(top, 90, 90), c.childVisible ? c.overlapAfterLowerSiblingFill : kGreen) << c.name;
        EXPECT_EQ(SurfacePixel(top, 130, 130), kGreen) << c.name;  // only the lower one is there
        DestroyWindow(top);
    }
}

// A grandchild inside a lower sibling: it draws only where its parent shows, so a sibling laid
// over its parent (WS_CLIPSIBLINGS on the parent) keeps its pixels; without that style it does not.
TEST_F(PaintTest, ADescendantIsClippedBySiblingsAboveItsAncestor) {
    for (DWORD hostStyle : {static_cast<DWORD>(WS_CLIPSIBLINGS), static_cast<DWORD>(0)}) {
        SCOPED_TRACE(hostStyle ? "host clips siblings" : "host does not clip siblings");
        HWND top = Make(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 200);
        HWND host = Make(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | hostStyle, 0, 0, 200, 200, top, 1);
        HWND video = Make(WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, host, 2);
        HWND panel = Make(WS_CHILD | WS_VISIBLE, 20, 20, 60, 60, top, 3);
        testwin::Pump();
        Fill(panel, kBlue);
        Fill(video, kGreen);
        EXPECT_EQ(SurfacePixel(top, 40, 40), hostStyle ? kBlue : kGreen);
        EXPECT_EQ(SurfacePixel(top, 150, 150), kGreen);
        DestroyWindow(top);
    }
}

TEST_F(PaintTest, HiddenWindowsGetNoPaintAndShowingInvalidates) {
    HWND top = Make(WS_POPUP, 0, 0, 100, 100);
    InvalidateRect(top, nullptr, TRUE);
    testwin::Pump();
    EXPECT_TRUE(TheLog().Only({WM_PAINT}).empty());
    ShowWindow(top, SW_SHOW);
    testwin::Pump();
    EXPECT_EQ(TheLog().Only({WM_PAINT}).size(), 1u);
    RECT rc{};
    EXPECT_FALSE(GetUpdateRect(top, &rc, FALSE));
}

TEST_F(PaintTest, ParentPaintsBeforeItsChildren) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top, 1);
    testwin::Pump();
    TheLog().Clear();
    InvalidateRect(top, nullptr, FALSE);  // spreads to the child: the parent does not clip it
    testwin::Pump();
    auto paints = TheLog().Only({WM_PAINT});
    ASSERT_EQ(paints.size(), 2u);
    EXPECT_EQ(paints[0].hwnd, top);
    EXPECT_EQ(paints[1].hwnd, child);
}

// A window DC draws only where the window and every one of its ancestors show: a child that
// reaches past its parent, or a grandchild past its grandparent, leaves the pixels outside alone.
TEST_F(PaintTest, DrawingStaysInsideEveryAncestor) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 240, 240);
    HWND outer = Make(WS_CHILD | WS_VISIBLE, 20, 20, 160, 160, top, 1);    // (20,20)-(180,180)
    HWND inner = Make(WS_CHILD | WS_VISIBLE, 40, 40, 200, 60, outer, 2);   // (60,60)-(260,120)
    HWND leaf = Make(WS_CHILD | WS_VISIBLE, 10, 10, 300, 300, inner, 3);   // (70,70)-...
    testwin::Pump();
    Fill(top, kRed);
    Fill(leaf, kBlue);
    struct Probe {
        const char* where;
        int x, y;
        COLORREF colour;
    } probes[] = {
        {"inside every ancestor", 100, 100, kBlue},
        {"right of the outer window, inside the inner's rectangle", 200, 80, kRed},
        {"below the inner window, inside the outer", 100, 150, kRed},
        {"left of the leaf, inside the inner", 65, 80, kRed},
        {"the leaf's last visible pixel", 179, 119, kBlue},
        {"just past the outer window's right edge", 180, 100, kRed},
        {"just past the inner window's bottom edge", 100, 120, kRed},
    };
    for (const Probe& p : probes) EXPECT_EQ(SurfacePixel(top, p.x, p.y), p.colour) << p.where;
    // Hiding an ancestor hides every descendant's drawing.
    Fill(top, kRed);
    ShowWindow(outer, SW_HIDE);
    Fill(leaf, kGreen);
    EXPECT_EQ(SurfacePixel(top, 100, 100), kRed) << "drawn through a hidden ancestor";
}

// With WS_CLIPSIBLINGS a window is clipped by the visible siblings above it in the z-order, never
// by those below it or hidden ones; without the style it draws over every sibling.
TEST_F(PaintTest, SiblingsClipOnlyFromAboveAndWhenVisible) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 240, 120);
    // Created first is lowest: bottom (0..120), middle (40..160), upper (80..200), all 100 high.
    HWND bottom = Make(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 10, 120, 100, top, 1);
    HWND middle = Make(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 40, 10, 120, 100, top, 2);
    HWND upper = Make(WS_CHILD | WS_VISIBLE, 80, 10, 120, 100, top, 3);
    testwin::Pump();
    Fill(top, RGB(255, 255, 255));
    Fill(upper, kGreen);
    Fill(middle, kRed);
    Fill(bottom, kBlue);
    struct Probe {
        const char* where;
        int x;
        COLORREF colour;
    } probes[] = {
        {"the bottom window alone", 20, kBlue},
        {"the middle over the bottom: the bottom is clipped", 60, kRed},
        {"the upper over the middle: the middle is clipped", 100, kGreen},
        {"the upper alone", 180, kGreen},
    };
    for (const Probe& p : probes) EXPECT_EQ(SurfacePixel(top, p.x, 50), p.colour) << p.where;
    // The upper window has no WS_CLIPSIBLINGS, but nothing is above it: it draws all its area.
    Fill(upper, kBlue);
    EXPECT_EQ(SurfacePixel(top, 100, 50), kBlue);
    // A hidden window above clips nothing.
    ShowWindow(upper, SW_HIDE);
    Fill(middle, kGreen);
    EXPECT_EQ(SurfacePixel(top, 150, 50), kGreen) << "clipped by a hidden sibling";
    EXPECT_EQ(SurfacePixel(top, 100, 50), kGreen);
}
