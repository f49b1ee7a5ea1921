// Input routing: the deepest visible enabled window, capture, WM_SETCURSOR, focus and keys,
// double clicks, the caption drag, and cursors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "TestWindows.h"
#include "zp/DisplayBackend.h"
#include "zp/Resources.h"

using testwin::TheLog;
using namespace zp::win;

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        testwin::ClearHooks();
        ReleaseCapture();
        testwin::Pump();
        // A frame at (200,100) with a child and a grandchild, and a second child beside it.
        m_top = Make(WS_POPUP | WS_VISIBLE, 200, 100, 300, 200);
        m_child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 120, 120, m_top, 1);
        m_grand = Make(WS_CHILD | WS_VISIBLE, 20, 20, 40, 40, m_child, 2);
        m_other = Make(WS_CHILD | WS_VISIBLE, 150, 10, 100, 100, m_top, 3);
        testwin::Pump();
        TheLog().Clear();
    }
    void TearDown() override {
        ReleaseCapture();
        for (HWND h : m_windows)
            if (IsWindow(h)) DestroyWindow(h);
        testwin::ClearHooks();
        testwin::Pump();
    }
    HWND Make(DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, int id = 0) {
        HWND h = testwin::Create(style, x, y, cx, cy, parent, id);
        m_windows.push_back(h);
        return h;
    }
    // The windows and client points of the mouse messages of the given kind since the last clear.
    std::vector<testwin::Seen> Mouse(UINT kind) {
        testwin::Pump();
        return TheLog().Only({kind});
    }
    HWND m_top{}, m_child{}, m_grand{}, m_other{};
    std::vector<HWND> m_windows;
};

}  // namespace

TEST_F(InputTest, PointerGoesToTheDeepestVisibleEnabledWindow) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        int sx, sy;  // screen point
        HWND* expected;
        int cx, cy;  // client point in the expected window
    };
    const Case cases[] = {
        {"grandchild", [] {}, 200 + 10 + 20 + 5, 100 + 10 + 20 + 6, &m_grand, 5, 6},
        {"child outside grandchild", [] {}, 200 + 10 + 100, 100 + 10 + 100, &m_child, 100, 100},
        {"frame", [] {}, 200 + 140, 100 + 150, &m_top, 140, 150},
        {"hidden grandchild", [this] { ShowWindow(m_grand, SW_HIDE); }, 200 + 35, 100 + 36, &m_child, 25, 26},
        {"disabled child", [this] { EnableWindow(m_child, FALSE); }, 200 + 35, 100 + 36, &m_top, 35, 36},
        {"sibling", [] {}, 200 + 160, 100 + 20, &m_other, 10, 10},
    };
    for (const Case& c : cases) {
        c.setup();
        testwin::Pump();
        TheLog().Clear();
        InjectMouseButton(0, true, c.sx, c.sy);
        InjectMouseButton(0, false, c.sx, c.sy);
        auto downs = Mouse(WM_LBUTTONDOWN);
        ASSERT_EQ(downs.size(), 1u) << c.name;
        EXPECT_EQ(downs[0].hwnd, *c.expected) << c.name;
        EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), c.cx) << c.name;
        EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), c.cy) << c.name;
        EXPECT_EQ(downs[0].wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON)) << c.name;
        ShowWindow(m_grand, SW_SHOWNA);
        EnableWindow(m_child, TRUE);
    }
}

TEST_F(InputTest, SetCursorComesBeforeEveryMouseMessage) {
    InjectMouseMove(200 + 40, 100 + 40);
    InjectMouseButton(0, true, 200 + 40, 100 + 40);
    InjectMouseButton(0, false, 200 + 40, 100 + 40);
    testwin::Pump();
    auto log = TheLog().Only({WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP});
    std::vector<UINT> kinds;
    for (auto& s : log) kinds.push_back(s.msg);
    // The grandchild's default handling asks its parents first: three WM_SETCURSOR per message.
    std::vector<UINT> expected;
    for (UINT m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}) {
        expected.insert(expected.end(), {WM_SETCURSOR, WM_SETCURSOR, WM_SETCURSOR, m});
    }
    EXPECT_EQ(kinds, expected);
    for (auto& s : log)
        if (s.msg == WM_SETCURSOR) {
            EXPECT_EQ(reinterpret_cast<HWND>(s.wParam), m_grand);  // the window under the pointer
            EXPECT_EQ(LOWORD(s.lParam), HTCLIENT);
        }
}

TEST_F(InputTest, CaptureTakesThePointerUntilReleased) {
    ASSERT_EQ(SetCapture(m_child), nullptr);
    EXPECT_EQ(GetCapture(), m_child);
    InjectMouseMove(200 + 160, 100 + 20);  // over the other child
    auto moves = Mouse(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, m_child);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 150);  // beyond the captured window's own area
    EXPECT_TRUE(TheLog().Only({WM_SETCURSOR}).empty());  // no cursor questions while captured

    TheLog().Clear();
    EXPECT_EQ(SetCapture(m_other), m_child);
    auto changed = TheLog().Only({WM_CAPTURECHANGED});
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].hwnd, m_child);
    EXPECT_EQ(reinterpret_cast<HWND>(changed[0].lParam), m_other);

    TheLog().Clear();
    EXPECT_TRUE(ReleaseCapture());
    changed = TheLog().Only({WM_CAPTURECHANGED});
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].hwnd, m_other);
    EXPECT_EQ(GetCapture(), nullptr);
    TheLog().Clear();
    InjectMouseMove(200 + 40, 100 + 40);
    moves = Mouse(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, m_grand);
}

TEST_F(InputTest, CapturedWindowThatIsDestroyedLosesCapture) {
    HWND temp = Make(WS_CHILD | WS_VISIBLE, 0, 150, 10, 10, m_top, 9);
    SetCapture(temp);
    DestroyWindow(temp);
    EXPECT_EQ(GetCapture(), nullptr);
    InjectMouseMove(200 + 40, 100 + 40);
    auto moves = Mouse(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, m_grand);
}

TEST_F(InputTest, FocusChangesAndKeysGoToTheFocusWindow) {
    SetFocus(m_top);
    testwin::Pump();
    TheLog().Clear();
    EXPECT_EQ(SetFocus(m_grand), m_top);
    auto log = TheLog().Only({WM_KILLFOCUS, WM_SETFOCUS});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].msg, static_cast<UINT>(WM_KILLFOCUS));
    EXPECT_EQ(log[0].hwnd, m_top);
    EXPECT_EQ(reinterpret_cast<HWND>(log[0].wParam), m_grand);
    EXPECT_EQ(log[1].msg, static_cast<UINT>(WM_SETFOCUS));
    EXPECT_EQ(log[1].hwnd, m_grand);
    EXPECT_EQ(reinterpret_cast<HWND>(log[1].wParam), m_top);
    EXPECT_EQ(GetFocus(), m_grand);

    struct Key {
        UINT vk;
        UINT expectedVk;
    };
    const Key keys[] = {{VK_ESCAPE, VK_ESCAPE}, {'Z', 'Z'}, {VK_LEFT, VK_LEFT}, {VK_LSHIFT, VK_SHIFT}, {VK_F11, VK_F11}};
    for (const Key& k : keys) {
        TheLog().Clear();
        InjectKey(k.vk, true);
        InjectKey(k.vk, false);
        testwin::Pump();
        auto downs = TheLog().Only({WM_KEYDOWN});
        auto ups = TheLog().Only({WM_KEYUP});
        ASSERT_EQ(downs.size(), 1u) << k.vk;
        ASSERT_EQ(ups.size(), 1u) << k.vk;
        EXPECT_EQ(downs[0].hwnd, m_grand);
        EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(k.expectedVk));
        EXPECT_EQ(static_cast<DWORD>(downs[0].lParam) >> 31, 0u);  // a press
        EXPECT_EQ(static_cast<DWORD>(ups[0].lParam) >> 31, 1u);    // a release
    }
    // GetKeyState follows the messages taken.
    InjectKey(VK_CONTROL, true);
    testwin::Pump();
    EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
    InjectKey(VK_CONTROL, false);
    testwin::Pump();
    EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);

    // Hiding the focus window moves the focus to its parent, and so does destroying it.
    ShowWindow(m_grand, SW_HIDE);
    EXPECT_EQ(GetFocus(), m_child);
    DestroyWindow(m_child);
    EXPECT_EQ(GetFocus(), m_top);
}

TEST_F(InputTest, DoubleClickNeedsTheClassStyleAndTheSameSpot) {
    InjectMouseButton(0, true, 240, 140);
    InjectMouseButton(0, false, 240, 140);
    InjectMouseButton(0, true, 240, 140);
    InjectMouseButton(0, false, 240, 140);
    testwin::Pump();
    EXPECT_EQ(TheLog().Only({WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(TheLog().Only({WM_LBUTTONDBLCLK}).size(), 1u);
    TheLog().Clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    InjectMouseButton(0, true, 240, 140);
    InjectMouseButton(0, false, 240, 140);
    InjectMouseButton(0, true, 260, 160);  // too far away
    InjectMouseButton(0, false, 260, 160);
    testwin::Pump();
    EXPECT_EQ(TheLog().Only({WM_LBUTTONDOWN}).size(), 2u);
    EXPECT_TRUE(TheLog().Only({WM_LBUTTONDBLCLK}).empty());
}

// A press on a caption (a window answering WM_NCHITTEST with HTCAPTION) drags the top-level window
// with the pointer until the release; Escape puts it back.
TEST_F(InputTest, CaptionDragMovesTheWindowUntilRelease) {
    struct Case {
        const char* name;
        bool escape;
        int downX;  // client x of the press (apart, so two presses make no double click)
        int expectedX, expectedY;
    };
    const Case cases[] = {{"release", false, 290, 250, 130}, {"escape", true, 270, 200, 100}};
    for (const Case& c : cases) {
        SetWindowPos(m_top, nullptr, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        std::atomic<bool> dragging{false};
        testwin::SetHook(m_top, [&dragging](HWND h, UINT msg, WPARAM, LPARAM l, LRESULT* r) {
            if (msg == WM_ENTERSIZEMOVE) dragging = true;
            if (msg != WM_NCHITTEST) return false;
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            ScreenToClient(h, &p);
            *r = p.y < 8 ? HTCAPTION : HTCLIENT;
            return true;
        });
        TheLog().Clear();
        const int downX = 200 + c.downX, downY = 100 + 3;  // on the frame's top strip, right of the children
        InjectMouseButton(0, true, downX, downY);
        // The rest of the gesture arrives while the drag loop runs, as a user's hand would make it:
        // the pointer leaves the window's old area, so only the capture brings it there.
        std::thread hand([&] {
            for (int i = 0; i < 2000 && !dragging; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            InjectMouseMove(downX + 10, downY + 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            InjectMouseMove(downX + 50, downY + 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (c.escape) InjectKey(VK_ESCAPE, true);
            InjectMouseButton(0, false, downX + 50, downY + 30);
            if (c.escape) InjectKey(VK_ESCAPE, false);
        });
        testwin::Pump();
        RECT rc{};
        GetWindowRect(m_top, &rc);
        EXPECT_EQ(rc.left, c.expectedX) << c.name;
        EXPECT_EQ(rc.top, c.expectedY) << c.name;
        EXPECT_EQ(rc.right - rc.left, 300) << c.name;
        EXPECT_EQ(TheLog().Only({WM_NCLBUTTONDOWN}).size(), 1u) << c.name;
        EXPECT_EQ(TheLog().Only({WM_ENTERSIZEMOVE}).size(), 1u) << c.name;
        EXPECT_EQ(TheLog().Only({WM_EXITSIZEMOVE}).size(), 1u) << c.name;
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
        hand.join();
        testwin::ClearHooks();
    }
    // A child's caption hit does not move anything.
    SetWindowPos(m_top, nullptr, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessageW(m_child, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(220, 120));
    RECT rc{};
    GetWindowRect(m_child, &rc);
    EXPECT_EQ(rc.left, 210);
}

TEST_F(InputTest, SystemCursorsLoadOnceAndUnknownOnesFail) {
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    ASSERT_NE(hand, nullptr);
    EXPECT_NE(hand, arrow);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(12345)), nullptr);
    CursorImage img;
    ASSERT_TRUE(GetCursorImage(hand, img));
    EXPECT_EQ(img.systemId, 32649);
    HCURSOR before = SetCursor(hand);
    EXPECT_EQ(SetCursor(arrow), hand);
    EXPECT_EQ(GetCursor(), arrow);
    SetCursor(before);
    EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(0x1234560))), nullptr);
}

TEST_F(InputTest, CursorFromResourcesKeepsItsHotSpotAndMask) {
    // A 32x32 1-bit cursor image: hot spot, header, two-colour palette, colour bits, AND mask.
    std::vector<BYTE> res(4 + 40 + 8 + 128 + 128, 0);
    auto put16 = [&](size_t at, int v) { res[at] = BYTE(v), res[at + 1] = BYTE(v >> 8); };
    auto put32 = [&](size_t at, int v) {
        for (int i = 0; i < 4; ++i) res[at + i] = BYTE(v >> (8 * i));
    };
    put16(0, 3);
    put16(2, 7);
    put32(4, 40);
    put32(8, 32);
    put32(12, 64);
    put16(16, 1);
    put16(18, 1);
    put32(4 + 40 + 4, 0x00FFFFFF);  // palette entry 1: white
    // Colour: the top row (last in the file) white; mask: the right half transparent everywhere.
    for (int i = 0; i < 4; ++i) res[4 + 40 + 8 + 31 * 4 + i] = 0xFF;
    for (int row = 0; row < 32; ++row) {
        res[4 + 40 + 8 + 128 + row * 4 + 2] = 0xFF;
        res[4 + 40 + 8 + 128 + row * 4 + 3] = 0xFF;
    }
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_TRUE(zp::RegisterResource(program, RT_CURSOR, MAKEINTRESOURCEW(77), res.data(), res.size()));
    HCURSOR c = LoadCursorW(program, MAKEINTRESOURCEW(77));
    ASSERT_NE(c, nullptr);
    CursorImage img;
    ASSERT_TRUE(GetCursorImage(c, img));
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(img.height, 32);
    EXPECT_EQ(img.hotX, 3);
    EXPECT_EQ(img.hotY, 7);
    EXPECT_EQ(img.pixels[0], 0xFFFFFFFFu);        // top left: white, opaque
    EXPECT_EQ(img.pixels[32 * 5 + 3], 0xFF000000u);  // below: black, opaque
    EXPECT_EQ(img.pixels[20] >> 24, 0u);             // right half: transparent
    // A class cursor is what the default WM_SETCURSOR sets over the client area.
    SetClassLongPtrW(m_top, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(c));
    SetCursor(nullptr);
    InjectMouseMove(200 + 290, 100 + 150);
    testwin::Pump();
    EXPECT_EQ(GetCursor(), c);
    SetClassLongPtrW(m_top, GCLP_HCURSOR, 0);
    // Truncated data is refused.
    ASSERT_TRUE(zp::RegisterResource(program, RT_CURSOR, MAKEINTRESOURCEW(78), res.data(), 30));
    EXPECT_EQ(LoadCursorW(program, MAKEINTRESOURCEW(78)), nullptr);
    EXPECT_EQ(LoadCursorW(program, MAKEINTRESOURCEW(79)), nullptr);
}

TEST_F(InputTest, CursorPositionFollowsThePointer) {
    InjectMouseMove(321, 222);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 321);
    EXPECT_EQ(p.y, 222);
    EXPECT_FALSE(GetCursorPos(nullptr));
    ASSERT_TRUE(SetCursorPos(250, 150));
    auto moves = Mouse(WM_MOUSEMOVE);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().hwnd, m_grand);
}
