// DCs of windows: drawing lands in the top-level surface at the window's origin, clipped to what
// is visible of the window; a paint DC is limited to the invalid area's bounding box; window DCs
// work from any thread and fail cleanly for windows that are gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "GdiTestUtil.h"
#include "zp/DisplayBackend.h"

using gditest::DibCanvas;
using gditest::FillSolid;

namespace {

// Checks that DCs taken for windows draw into the pixel surface of their top-level window with the
// right offset and clip. The fixture builds a 200x150 popup with a child at (50, 40), validates
// both and blackens the surface, so the bounding box of one colour tells what a test drew. Tests
// of the window procedures invalidate an area and call UpdateWindow; the procedure stores what it
// saw in the shared g_paint, which such a test resets first. The tests touch surface pixels only
// while holding the surface's lock.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// What a window procedure saw in its last WM_PAINT. The -1 in clipKind is no region kind, so a
// paint that never ran cannot pass for one, and paints lets a test demand exactly one.
struct PaintRecord {
    RECT clip{};
    RECT rcPaint{};
    int clipKind = -1;
    int paints = 0;
};
PaintRecord g_paint;

// Notes the clip before drawing, then fills far more than the test windows cover, so that only the
// DC's own clip limits the blue.
LRESULT CALLBACK PaintProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hwnd, &ps);
        g_paint.clipKind = GetClipBox(dc, &g_paint.clip);
        g_paint.rcPaint = ps.rcPaint;
        g_paint.paints++;
        RECT all{0, 0, 1000, 1000};
        FillSolid(dc, all, kBlue);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // A nonzero result claims the background is erased, so nothing but the blue fill changes the
    // surface, even after an InvalidateRect that asks for erasing.
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class WindowDC : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PaintProc;
        wc.lpszClassName = u"GdiTestWindow";
        RegisterClassW(&wc);
    }
    void SetUp() override {
        top = CreateWindowExW(0, u"GdiTestWindow", u"top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr,
                              nullptr, nullptr);
        ASSERT_NE(top, nullptr);
        child = CreateWindowExW(0, u"GdiTestWindow", u"child", WS_CHILD | WS_VISIBLE, 50, 40, 60, 50, top,
                                reinterpret_cast<HMENU>(1), nullptr, nullptr);
        ASSERT_NE(child, nullptr);
        // New visible windows start out invalid. Left so, that area would merge with the ones the
        // tests invalidate, and the paint boxes would come out too large.
        ValidateRect(top, nullptr);
        ValidateRect(child, nullptr);
        Clear(RGB(0, 0, 0));
    }
    void TearDown() override {
        // Destroying the top window takes its children with it, so a test may destroy the child
        // itself or leave it.
        if (IsWindow(top)) DestroyWindow(top);
    }
    // Sets the whole surface to one opaque colour. Surface pixels are 0xAARRGGBB while a COLORREF
    // keeps red in its lowest byte, so the channels are reordered: kRed, 0x0000FF, is stored as
    // 0xFFFF0000.
    void Clear(COLORREF c) {
        auto s = zp::win::GetTopLevelSurface(top);
        ASSERT_TRUE(s);
        std::lock_guard lock(s->lock);
        std::uint32_t v = 0xFF000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) |
                          GetBValue(c);
        std::fill(s->pixels.begin(), s->pixels.end(), v);
    }
    // Takes surface coordinates, not those of the child, whose own (0, 0) is At(50, 40). The point
    // must lie inside the surface, as the index is not checked.
    COLORREF At(int x, int y) {
        auto s = zp::win::GetTopLevelSurface(top);
        std::lock_guard lock(s->lock);
        std::uint32_t p = s->pixels[std::size_t(y) * std::size_t(s->width) + std::size_t(x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Finds the bounding box of the pixels that match the colour exactly, alpha aside. The box
    // starts inside out, so the first hit sets all four edges; right and bottom are one past the
    // last hit. Any hit makes right at least 1, so a right of 0 means none was found.
    RECT BoxOf(COLORREF c) {
        auto s = zp::win::GetTopLevelSurface(top);
        std::lock_guard lock(s->lock);
        RECT box{s->width, s->height, 0, 0};
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x) {
                std::uint32_t p = s->pixels[std::size_t(y) * std::size_t(s->width) + std::size_t(x)];
                if (RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != c) continue;
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        return box.right ? box : RECT{0, 0, 0, 0};
    }
    HWND top = nullptr;
    HWND child = nullptr;
};

void ExpectRect(const RECT& r, LONG l, LONG t, LONG ri, LONG b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, ri);
    EXPECT_EQ(r.bottom, b);
}

TEST_F(WindowDC, ChildDrawsAtItsOriginClippedToItsArea) {
    HDC dc = GetDC(child);
    ASSERT_NE(dc, nullptr);
    RECT clip{};
    EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
    ExpectRect(clip, 0, 0, 60, 50);
    // The rectangle overshoots on every side. The clip cuts it to 60x50, and the child's origin
    // moves it to (50, 40)-(110, 90) in the surface.
    FillSolid(dc, RECT{-100, -100, 1000, 1000}, kRed);
    ExpectRect(BoxOf(kRed), 50, 40, 110, 90);
    EXPECT_EQ(ReleaseDC(child, dc), 1);
    EXPECT_EQ(ReleaseDC(child, dc), 0);  // already released
}

TEST_F(WindowDC, ParentDrawsOverItsChildrenOnlyWithoutClipChildren) {
    HDC dc = GetDC(top);
    FillSolid(dc, RECT{0, 0, 200, 150}, kRed);
    // (60, 50) lies within the child's area, so red here shows the parent drew over it.
    EXPECT_EQ(At(60, 50), kRed);
    ReleaseDC(top, dc);

    // The fixture's top window lacks WS_CLIPCHILDREN, so a second popup with a child of its own is
    // needed.
    HWND clipping = CreateWindowExW(0, u"GdiTestWindow", u"clip", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                    100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND inner = CreateWindowExW(0, u"GdiTestWindow", u"inner", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, clipping,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(inner, nullptr);
    auto surface = zp::win::GetTopLevelSurface(clipping);
    ASSERT_TRUE(surface);
    {
        // The scope gives the lock back before FillSolid draws into the same surface.
        std::lock_guard lock(surface->lock);
        std::fill(surface->pixels.begin(), surface->pixels.end(), 0xFF000000u);
    }
    dc = GetDC(clipping);
    FillSolid(dc, RECT{0, 0, 100, 100}, kRed);
    RECT box{};
    // A square with the child cut out of it is no longer a single rectangle.
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    ReleaseDC(clipping, dc);
    std::lock_guard lock(surface->lock);
    // Masks the alpha byte away, leaving 0xRRGGBB. The child covers (10, 10)-(30, 30), so (30, 30)
    // is the first pixel beyond its corner.
    auto px = [&](int x, int y) { return surface->pixels[std::size_t(y) * std::size_t(surface->width) + std::size_t(x)] & 0xFFFFFF; };
    EXPECT_EQ(px(5, 5), 0xFF0000u);
    EXPECT_EQ(px(15, 15), 0u);  // the child's area is left alone
    EXPECT_EQ(px(30, 30), 0xFF0000u);
    DestroyWindow(clipping);
}

TEST_F(WindowDC, PaintDcIsLimitedToTheInvalidAreasBoundingBox) {
    g_paint = PaintRecord{};
    // The box round both areas runs from min(10, 100), min(20, 30) to max(50, 120), max(60, 40),
    // which is (10, 20)-(120, 60). Both invalidations must end in a single WM_PAINT.
    RECT a{10, 20, 50, 60}, b{100, 30, 120, 40};
    ASSERT_TRUE(InvalidateRect(top, &a, FALSE));
    ASSERT_TRUE(InvalidateRect(top, &b, FALSE));
    UpdateWindow(top);
    ASSERT_EQ(g_paint.paints, 1);
    EXPECT_EQ(g_paint.clipKind, SIMPLEREGION);
    ExpectRect(g_paint.clip, 10, 20, 120, 60);
    ExpectRect(g_paint.rcPaint, 10, 20, 120, 60);
    // The fill of the whole client area reached only that box (the child is not clipped out here).
    ExpectRect(BoxOf(kBlue), 10, 20, 120, 60);
    EXPECT_EQ(At(9, 20), RGB(0, 0, 0));
    EXPECT_EQ(At(120, 59), RGB(0, 0, 0));
}

TEST_F(WindowDC, PaintOfAChildIsInChildCoordinates) {
    g_paint = PaintRecord{};
    RECT part{5, 6, 15, 16};
    InvalidateRect(child, &part, TRUE);
    UpdateWindow(child);
    ASSERT_EQ(g_paint.paints, 1);
    ExpectRect(g_paint.clip, 5, 6, 15, 16);
    // The child's origin is added to the invalid part: 50 + 5 = 55 and 40 + 6 = 46.
    ExpectRect(BoxOf(kBlue), 55, 46, 65, 56);
}

TEST_F(WindowDC, DrawsFromAnotherThread) {
    std::thread worker([&] {
        HDC dc = GetDC(child);
        // A fatal assertion here only leaves the lambda, so the thread still ends and can be
        // joined.
        ASSERT_NE(dc, nullptr);
        DibCanvas frame(8, 8);
        frame.Fill(kRed);
        EXPECT_TRUE(BitBlt(dc, 2, 3, 8, 8, frame.dc(), 0, 0, SRCCOPY));
        EXPECT_EQ(ReleaseDC(child, dc), 1);
    });
    worker.join();
    ExpectRect(BoxOf(kRed), 52, 43, 60, 51);
}

// The DC is taken once, before the moves, and must still draw at the child's final place, so the
// origin cannot be fixed when GetDC is called.
TEST_F(WindowDC, AHeldDcFollowsMovesAndResizesWhileAnotherThreadDraws) {
    HDC held = GetDC(child);
    ASSERT_NE(held, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> blits{0};
    std::thread worker([&] {
        DibCanvas frame(16, 16);
        frame.Fill(kRed);
        HDC dc = GetDC(child);
        while (!stop) {
            if (BitBlt(dc, 0, 0, 16, 16, frame.dc(), 0, 0, SRCCOPY)) blits++;
        }
        ReleaseDC(child, dc);
    });
    // Moves start once the worker draws, and go on until it has drawn a while (or time is up).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (blits.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Makes at least 100 moves, then goes on until 50 blits succeeded or the deadline passed. The
    // child reaches at most (39, 27), so its 60x50 area still fits the smallest top window of
    // 151x111.
    for (int i = 0; i < 100 || (blits.load() < 50 && std::chrono::steady_clock::now() < deadline); ++i) {
        MoveWindow(child, i % 40, (i * 3) % 30, 60, 50, FALSE);
        MoveWindow(top, 0, 0, 200 - i % 50, 150 - i % 40, FALSE);
    }
    // The worker loops until this is set; joining first would wait forever.
    stop = true;
    worker.join();
    EXPECT_GE(blits.load(), 50);
    MoveWindow(top, 0, 0, 200, 150, FALSE);
    MoveWindow(child, 20, 10, 60, 50, FALSE);
    // Clearing waits until the worker has ended and the sizes are final, so the blue box found
    // below comes from the held DC alone.
    Clear(RGB(0, 0, 0));
    FillSolid(held, RECT{0, 0, 5, 5}, kBlue);
    ExpectRect(BoxOf(kBlue), 20, 10, 25, 15);
    EXPECT_EQ(ReleaseDC(child, held), 1);
}

TEST_F(WindowDC, HiddenAndDestroyedWindowsDrawNothing) {
    HDC held = GetDC(child);
    ShowWindow(child, SW_HIDE);
    // A hidden window still hands out a DC, but with nothing visible its clip is empty and fills
    // leave no trace.
    HDC dc = GetDC(child);
    ASSERT_NE(dc, nullptr);
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
    FillSolid(dc, RECT{0, 0, 60, 50}, kRed);
    FillSolid(held, RECT{0, 0, 60, 50}, kRed);  // a DC taken while visible follows the window
    ExpectRect(BoxOf(kRed), 0, 0, 0, 0);
    EXPECT_EQ(ReleaseDC(child, dc), 1);
    ShowWindow(child, SW_SHOW);

    // Once the child is gone, new DCs are refused, while the one held from before draws nothing
    // and can still be released.
    DestroyWindow(child);
    EXPECT_EQ(GetDC(child), nullptr);
    FillSolid(held, RECT{0, 0, 60, 50}, kRed);
    ExpectRect(BoxOf(kRed), 0, 0, 0, 0);
    EXPECT_EQ(ReleaseDC(child, held), 1);
    EXPECT_EQ(GetWindowDC(child), nullptr);
    PAINTSTRUCT ps{};
    EXPECT_EQ(BeginPaint(child, &ps), nullptr);
    EXPECT_EQ(BeginPaint(top, nullptr), nullptr);
}

TEST_F(WindowDC, ReleaseNeedsTheWindowThatGaveTheDc) {
    HDC dc = GetDC(child);
    // A release through the wrong window must fail without using up the DC, since the release
    // through the child has to succeed afterwards.
    EXPECT_EQ(ReleaseDC(top, dc), 0);
    EXPECT_FALSE(DeleteDC(dc));  // window DCs end with ReleaseDC
    EXPECT_EQ(ReleaseDC(child, dc), 1);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_FALSE(DeleteDC(screen));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

// Leaves WM_ERASEBKGND to DefWindowProcW and paints nothing itself, so any red comes from the
// default erase. It keeps ps.fErase in clipKind, where FALSE means that no erasing is left to do.
LRESULT CALLBACK ErasingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps{};
        BeginPaint(hwnd, &ps);
        g_paint.paints++;
        g_paint.clipKind = ps.fErase;
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST_F(WindowDC, DefaultEraseFillsTheInvalidAreaWithTheClassBrush) {
    HBRUSH red = CreateSolidBrush(kRed);
    WNDCLASSW wc{};
    wc.lpfnWndProc = ErasingProc;
    wc.lpszClassName = u"GdiTestErasing";
    wc.hbrBackground = red;
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND w = CreateWindowExW(0, u"GdiTestErasing", u"erase", WS_CHILD | WS_VISIBLE, 100, 20, 80, 80, top, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ValidateRect(w, nullptr);
    Clear(RGB(0, 0, 0));
    g_paint = PaintRecord{};
    RECT part{10, 10, 30, 20};
    InvalidateRect(w, &part, TRUE);
    UpdateWindow(w);
    EXPECT_EQ(g_paint.paints, 1);
    EXPECT_EQ(g_paint.clipKind, FALSE);  // erased by the default handler
    ExpectRect(BoxOf(kRed), 110, 30, 130, 40);
    // The window goes first, because a class cannot be unregistered while one of its windows
    // exists.
    DestroyWindow(w);
    UnregisterClassW(u"GdiTestErasing", nullptr);
    DeleteObject(red);
}

TEST_F(WindowDC, OffscreenBufferOverAPaintDcCopiesBackInOneBlit) {
    // The flicker-free pattern: a buffer the size of the clip box, window origin at its corner.
    g_paint = PaintRecord{};
    RECT part{30, 30, 70, 50};
    InvalidateRect(top, &part, FALSE);
    PAINTSTRUCT ps{};
    // The test calls BeginPaint itself, without UpdateWindow, so PaintProc does not run and add
    // its blue.
    HDC paint = BeginPaint(top, &ps);
    ASSERT_NE(paint, nullptr);
    RECT area{};
    GetClipBox(paint, &area);
    HDC mem = CreateCompatibleDC(paint);
    // Made from the paint DC, because a new memory DC holds a 1x1 monochrome bitmap and a bitmap
    // compatible with it would be monochrome too. The size here is 70 - 30 by 50 - 30, so 40x20.
    HBITMAP buffer = CreateCompatibleBitmap(paint, area.right - area.left, area.bottom - area.top);
    HGDIOBJ old = SelectObject(mem, buffer);
    // Logical (30, 30) now falls on the buffer's first pixel, so drawing code and the blit can use
    // the same coordinates on both DCs.
    SetWindowOrgEx(mem, area.left, area.top, nullptr);
    FillSolid(mem, RECT{0, 0, 200, 150}, kRed);
    ASSERT_TRUE(BitBlt(paint, area.left, area.top, area.right - area.left, area.bottom - area.top, mem, area.left,
                       area.top, SRCCOPY));
    // The buffer must be out of the DC before it is deleted, as a bitmap that is still selected
    // cannot be.
    SelectObject(mem, old);
    DeleteObject(buffer);
    DeleteDC(mem);
    EndPaint(top, &ps);
    ExpectRect(BoxOf(kRed), 30, 30, 70, 50);
}

}  // namespace
