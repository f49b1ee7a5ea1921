// Windows: destruction order, placement messages, z-order, showing, and calls on bad handles.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <string>

#include "TestWindows.h"

using testwin::TheLog;

namespace {

// Each test builds small windows, acts on them through the window API, and then checks the shared
// message log, the queried window state, or both. Make is for windows the fixture should clean up.
// Tests call testwin::Create directly when the window belongs to another thread, is destroyed in
// the test itself, or is expected not to come into being.
class WindowTest : public ::testing::Test {
protected:
    // The order matters: hooks go first so that messages left in the queue are dispatched without
    // a reaction from an earlier test, and the log is cleared last so that those messages are not
    // counted in this one.
    void SetUp() override {
        testwin::ClearHooks();
        testwin::Pump();
        TheLog().Clear();
    }
    // Windows are destroyed in creation order, so a parent usually goes before its children and
    // takes them with it. The IsWindow check skips those, windows the test destroyed itself, and
    // null handles from a failed creation. Hooks stay in place until the last window has gone.
    void TearDown() override {
        for (HWND h : m_windows)
            if (IsWindow(h)) DestroyWindow(h);
        testwin::ClearHooks();
        testwin::Pump();
    }
    // The handle is stored unchecked, so a failed creation leaves a null entry that TearDown
    // passes over. Call it from the test's own thread only: m_windows has no lock, and a window
    // can only be destroyed by the thread that created it.
    HWND Make(DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, int id = 0) {
        HWND h = testwin::Create(style, x, y, cx, cy, parent, id);
        m_windows.push_back(h);
        return h;
    }
    std::vector<HWND> m_windows;
};

}  // namespace

// WM_DESTROY travels down the tree while the children still exist, and WM_NCDESTROY comes back up,
// so a parent's last message arrives after those of its children. Three levels are needed to tell
// this order from one that finishes each child separately.
TEST_F(WindowTest, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top, 1);
    HWND grandchild = Make(WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, child, 2);
    TheLog().Clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> seen;
    for (auto& s : TheLog().Only({WM_DESTROY, WM_NCDESTROY})) seen.emplace_back(s.hwnd, s.msg);
    std::vector<std::pair<HWND, UINT>> expected = {
        {top, WM_DESTROY},           {child, WM_DESTROY}, {grandchild, WM_DESTROY},
        {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandchild));
}

// Each case starts from a child at (10, 20) sized 100 x 80 and states which messages one
// SetWindowPos call must produce and where the window must end up.
TEST_F(WindowTest, PlacementSendsMoveAndSizeOnlyForWhatChanged) {
    struct Case {
        const char* name;
        int x, y, cx, cy;
        UINT flags;
        bool move, size;
        int expX, expY, expCx, expCy;
    };
    // The zeros in the first two rows are ignored because of SWP_NOSIZE and SWP_NOMOVE, so "size
    // only" stays at (10, 20). "neither" sets no such flag and passes the current rectangle, so
    // the missing WM_MOVE and WM_SIZE must come from comparing old and new values.
    const Case cases[] = {
        {"move only", 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER, true, false, 30, 40, 100, 80},
        {"size only", 0, 0, 60, 50, SWP_NOMOVE | SWP_NOZORDER, false, true, 10, 20, 60, 50},
        {"both", 5, 6, 70, 71, SWP_NOZORDER, true, true, 5, 6, 70, 71},
        {"neither", 10, 20, 100, 80, SWP_NOZORDER, false, false, 10, 20, 100, 80},
    };
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
    for (const Case& c : cases) {
        // A new child for each case keeps one case's move or resize out of the next. The log is
        // cleared after creation because creating a window can itself send the messages being
        // counted.
        HWND h = Make(WS_CHILD | WS_VISIBLE, 10, 20, 100, 80, top, 3);
        TheLog().Clear();
        ASSERT_TRUE(SetWindowPos(h, nullptr, c.x, c.y, c.cx, c.cy, c.flags)) << c.name;
        auto log = TheLog().Only({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});
        std::vector<UINT> kinds;
        // The log is shared by all recording windows, so entries of the parent are left out.
        for (auto& s : log)
            if (s.hwnd == h) kinds.push_back(s.msg);
        // The two position messages are expected even when nothing changes. WM_MOVE and WM_SIZE
        // follow WM_WINDOWPOSCHANGED, since default processing of that message is what sends them.
        std::vector<UINT> expected = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED};
        if (c.move) expected.push_back(WM_MOVE);
        if (c.size) expected.push_back(WM_SIZE);
        EXPECT_EQ(kinds, expected) << c.name;
        for (auto& s : log) {
            if (s.hwnd != h) continue;
            if (s.msg == WM_MOVE) {
                EXPECT_EQ(s.lParam, MAKELPARAM(c.expX, c.expY)) << c.name;
            }
            if (s.msg == WM_SIZE) {
                EXPECT_EQ(s.wParam, static_cast<WPARAM>(SIZE_RESTORED)) << c.name;
                EXPECT_EQ(s.lParam, MAKELPARAM(c.expCx, c.expCy)) << c.name;
            }
        }
        RECT rc{};
        GetWindowRect(h, &rc);
        // GetWindowRect answers in screen coordinates. They equal the child's position in its
        // parent only because the parent is a borderless popup at (0, 0).
        EXPECT_EQ(rc.left, c.expX) << c.name;
        EXPECT_EQ(rc.top, c.expY) << c.name;
        EXPECT_EQ(rc.right - rc.left, c.expCx) << c.name;
        GetClientRect(h, &rc);
        // The height is read from the client rectangle, whose top is 0. With no border or caption
        // it equals the window height.
        EXPECT_EQ(rc.bottom, c.expCy) << c.name;
        DestroyWindow(h);
    }
}

// Follows one point through the mappings. After the move, the child's client origin is at 100 + 30
// = 130 and 50 + 40 = 90 on the screen, so its point (1, 2) becomes (131, 92). Seen from the
// parent at (100, 50), that is (31, 42).
TEST_F(WindowTest, MoveWindowAndCoordinateMapping) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 50, 300, 300);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 20, 100, 100, top, 1);
    ASSERT_TRUE(MoveWindow(child, 30, 40, 50, 60, TRUE));
    POINT p{1, 2};
    ASSERT_TRUE(ClientToScreen(child, &p));
    EXPECT_EQ(p.x, 131);
    EXPECT_EQ(p.y, 92);
    ASSERT_TRUE(ScreenToClient(top, &p));
    EXPECT_EQ(p.x, 31);
    EXPECT_EQ(p.y, 42);
    POINT q[2] = {{0, 0}, {5, 5}};
    int r = MapWindowPoints(child, top, q, 2);
    // The return value packs the offset that was added to each point, x in the low word and y in
    // the high word. The words are read as SHORT because an offset can be negative.
    EXPECT_EQ(static_cast<SHORT>(LOWORD(r)), 30);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(r)), 40);
    EXPECT_EQ(q[1].x, 35);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetDlgCtrlID(child), 1);
    EXPECT_EQ(GetDlgItem(top, 1), child);
}

TEST_F(WindowTest, ZOrderFollowsSetWindowPosAndDecidesHitTesting) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    HWND a = Make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, 1);
    HWND b = Make(WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, top, 2);  // created later: above a
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    // The parent sits at (0, 0), so screen and parent coordinates agree. The point (75, 75) lies
    // in both children: a covers 0 to 100 and b covers 50 to 150 on each axis.
    POINT overlap{75, 75};
    EXPECT_EQ(WindowFromPoint(overlap), b);
    // SWP_NOZORDER is left out so that the insert-after argument takes effect, while the other two
    // flags make the zero position and size be ignored.
    ASSERT_TRUE(SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(WindowFromPoint(overlap), a);
    ASSERT_TRUE(BringWindowToTop(b));
    EXPECT_EQ(WindowFromPoint(overlap), b);
    ASSERT_TRUE(SetWindowPos(b, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));  // just below a
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    // Insert-after must be a sibling.
    HWND stranger = Make(WS_POPUP, 0, 0, 10, 10);
    // The stranger is a live top-level window, so the refusal must come from its not sharing b's
    // parent and not from a bad handle.
    EXPECT_FALSE(SetWindowPos(b, stranger, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
}

// ShowWindow returns whether the window was visible before the call, not whether the call worked.
// The four results here are therefore false, true, true, false for show, show, hide, hide.
TEST_F(WindowTest, ShowWindowReportsPreviousStateAndSendsShowWindow) {
    HWND top = Make(WS_POPUP, 0, 0, 100, 100);
    EXPECT_FALSE(IsWindowVisible(top));
    TheLog().Clear();
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(top));
    auto shows = TheLog().Only({WM_SHOWWINDOW});
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_TRUE(ShowWindow(top, SW_SHOW));
    EXPECT_TRUE(ShowWindow(top, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(top));
    EXPECT_FALSE(ShowWindow(top, SW_HIDE));
    // A child is visible only while its parent is.
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, 1);
    // The child has WS_VISIBLE in its style, but IsWindowVisible also looks at the ancestors, and
    // the parent is hidden at this point.
    EXPECT_FALSE(IsWindowVisible(child));
    ShowWindow(top, SW_SHOWNA);
    EXPECT_TRUE(IsWindowVisible(child));
    // Maximizing fills the parent and reports SIZE_MAXIMIZED.
    TheLog().Clear();
    ShowWindow(child, SW_MAXIMIZE);
    RECT rc{};
    GetWindowRect(child, &rc);
    // The child was 10 wide, and 100 is the client width of its borderless parent.
    EXPECT_EQ(rc.right - rc.left, 100);
    auto sizes = TheLog().Only({WM_SIZE});
    ASSERT_FALSE(sizes.empty());
    // Only the last WM_SIZE is checked, so steps on the way to the maximized state may send
    // others.
    EXPECT_EQ(sizes.back().wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    ShowWindow(child, SW_RESTORE);
    GetWindowRect(child, &rc);
    // Restoring has to bring back the size from before maximizing, so that size must survive the
    // maximized state.
    EXPECT_EQ(rc.right - rc.left, 10);
}

TEST_F(WindowTest, EnableWindowReturnsPreviousDisabledState) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    EXPECT_TRUE(IsWindowEnabled(top));
    // The result tells whether the window was disabled before, so FALSE here is the answer of a
    // call that worked.
    EXPECT_FALSE(EnableWindow(top, FALSE));  // was enabled
    EXPECT_FALSE(IsWindowEnabled(top));
    EXPECT_TRUE(EnableWindow(top, TRUE));  // was disabled
    EXPECT_TRUE(IsWindowEnabled(top));
}

// Every call that takes a window fails cleanly (no crash, the documented failure value and
// ERROR_INVALID_WINDOW_HANDLE) for a null handle, a destroyed one and a value that never was one.
TEST_F(WindowTest, BadWindowHandlesFailCleanly) {
    // Created without Make because the test needs the handle after the window has gone.
    HWND destroyed = testwin::Create(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    ASSERT_TRUE(DestroyWindow(destroyed));
    HWND bogus = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7777777));

    struct Call {
        const char* name;
        std::function<bool(HWND)> failsCleanly;  // true when the call reported failure
        bool nullIsValid;                         // null means "the screen" or "none" for this call
    };
    // Output buffers shared by the lambdas below, which capture them by reference. Their contents
    // are never checked.
    RECT rc{};
    POINT pt{};
    MSG msg{};
    PAINTSTRUCT ps{};
    // Each lambda turns its call's own failure value into true: 0 for most, -1 for GetMessageW,
    // where 0 would mean WM_QUIT. Some add a second query because the result alone is ambiguous.
    // SetFocus, for example, also returns null when no window had the focus before.
    const Call calls[] = {
        {"SendMessageW", [](HWND h) { return SendMessageW(h, WM_USER, 0, 0) == 0; }, false},
        {"PostMessageW", [](HWND h) { return !PostMessageW(h, WM_USER, 0, 0); }, true},
        {"SendNotifyMessageW", [](HWND h) { return !SendNotifyMessageW(h, WM_USER, 0, 0); }, false},
        {"DestroyWindow", [](HWND h) { return !DestroyWindow(h); }, false},
        {"ShowWindow", [](HWND h) { return !ShowWindow(h, SW_SHOW); }, false},
        {"MoveWindow", [](HWND h) { return !MoveWindow(h, 0, 0, 10, 10, TRUE); }, false},
        {"SetWindowPos", [](HWND h) { return !SetWindowPos(h, nullptr, 0, 0, 1, 1, SWP_NOZORDER); }, false},
        {"GetClientRect", [&](HWND h) { return !GetClientRect(h, &rc); }, false},
        {"GetWindowRect", [&](HWND h) { return !GetWindowRect(h, &rc); }, false},
        {"ClientToScreen", [&](HWND h) { return !ClientToScreen(h, &pt); }, false},
        {"ScreenToClient", [&](HWND h) { return !ScreenToClient(h, &pt); }, false},
        {"GetParent", [](HWND h) { return GetParent(h) == nullptr; }, false},
        {"GetDlgCtrlID", [](HWND h) { return GetDlgCtrlID(h) == 0; }, false},
        {"IsWindow", [](HWND h) { return !IsWindow(h); }, false},
        {"IsWindowVisible", [](HWND h) { return !IsWindowVisible(h); }, false},
        {"EnableWindow", [](HWND h) { return !EnableWindow(h, TRUE) && !IsWindowEnabled(h); }, false},
        {"InvalidateRect", [](HWND h) { return !InvalidateRect(h, nullptr, TRUE); }, true},
        {"ValidateRect", [](HWND h) { return !ValidateRect(h, nullptr); }, true},
        {"UpdateWindow", [](HWND h) { return !UpdateWindow(h); }, false},
        {"SetTimer", [](HWND h) { return SetTimer(h, 1, 10, nullptr) == 0; }, true},
        {"KillTimer", [](HWND h) { return !KillTimer(h, 1); }, false},
        {"SetFocus", [](HWND h) { return SetFocus(h) == nullptr && GetFocus() != h; }, true},
        {"SetCapture", [](HWND h) { return SetCapture(h) == nullptr && (!h || GetCapture() != h); }, false},
        {"SetWindowTextW", [](HWND h) { return !SetWindowTextW(h, u"x"); }, false},
        {"GetWindowLongW", [](HWND h) { return GetWindowLongW(h, GWL_STYLE) == 0; }, false},
        {"DefWindowProcW", [](HWND h) { return DefWindowProcW(h, WM_NCHITTEST, 0, 0) == 0; }, false},
        {"GetMessageW", [&](HWND h) { return GetMessageW(&msg, h, 0, 0) == -1; }, true},
        {"PeekMessageW", [&](HWND h) { return !PeekMessageW(&msg, h, 0, 0, PM_REMOVE); }, true},
        {"DispatchMessageW", [&](HWND h) {
             // DispatchMessageW takes its window from the message, so the bad handle is put in a
             // hand-made MSG.
             MSG m{h, WM_USER, 0, 0, 0, {}};
             return DispatchMessageW(&m) == 0;
         }, true},
        {"GetDC", [](HWND h) { return GetDC(h) == nullptr; }, true},
        {"BeginPaint", [&](HWND h) { return BeginPaint(h, &ps) == nullptr; }, false},
        {"MapWindowPoints", [&](HWND h) { return MapWindowPoints(h, h, &pt, 1) == 0; }, true},
    };
    for (HWND bad : {static_cast<HWND>(nullptr), destroyed, bogus}) {
        for (const Call& c : calls) {
            if (!bad && c.nullIsValid) continue;
            // Reset before each call so that an error code left by the previous one cannot satisfy
            // the check below.
            SetLastError(0);
            EXPECT_TRUE(c.failsCleanly(bad)) << c.name << " with " << bad;
            // Several failure values are also ordinary answers, such as FALSE from ShowWindow for
            // a hidden window, so the error code is what proves the handle was rejected. It is not
            // checked for null handles, nor for the two queries, for which "no" is a normal
            // answer.
            if (bad && std::string(c.name) != "IsWindow" && std::string(c.name) != "IsWindowVisible") {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << c.name << " with " << bad;
            }
        }
    }
}

TEST_F(WindowTest, CreateRejectsBadParentsAndClasses) {
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClassHere", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    HWND destroyed = testwin::Create(WS_POPUP, 0, 0, 10, 10);
    DestroyWindow(destroyed);
    // The parent handle was valid once, so creation must check that the window still exists.
    EXPECT_EQ(testwin::Create(WS_CHILD, 0, 0, 1, 1, destroyed), nullptr);
    EXPECT_EQ(testwin::Create(WS_CHILD, 0, 0, 1, 1, nullptr), nullptr);  // a child needs a parent
    // A procedure that refuses WM_CREATE: no window is left behind.
    WNDCLASSW wc{};
    // Returning -1 from WM_CREATE makes CreateWindowExW give up the window and return null. The
    // lambda captures nothing, which lets it convert to a plain window procedure pointer.
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CREATE) return -1;
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"ZpRefusesCreate";
    RegisterClassW(&wc);
    EXPECT_EQ(CreateWindowExW(0, u"ZpRefusesCreate", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(WindowTest, OversizedTopLevelWindowsAreClampedNotAllocated) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    ASSERT_TRUE(SetWindowPos(top, nullptr, 0, 0, 1000000, 1000000, SWP_NOMOVE | SWP_NOZORDER));
    RECT rc{};
    GetClientRect(top, &rc);
    EXPECT_LE(rc.right, 8192);
    EXPECT_LE(rc.bottom, 8192);
    // The lower bound shows that the request was cut down and not ignored: the window did grow
    // from 100.
    EXPECT_GT(rc.right, 100);
    // Negative sizes are accepted by the call and end as an empty client area, not as a negative
    // one.
    ASSERT_TRUE(SetWindowPos(top, nullptr, 0, 0, -5, -5, SWP_NOMOVE | SWP_NOZORDER));
    GetClientRect(top, &rc);
    EXPECT_EQ(rc.right, 0);
    EXPECT_EQ(rc.bottom, 0);
}

// CallNextHookEx continues from the running hook whatever handle it is given, so two hooks that
// both pass on with the newest handle each run once and creation goes ahead.
TEST_F(WindowTest, CbtHookChainRunsEachHookOnce) {
    // A HOOKPROC is a plain function pointer, so the lambdas cannot capture; statics are how they
    // reach the handle and the counters.
    static HHOOK s_newest = nullptr;
    static int s_first = 0, s_second = 0;
    // Statics keep their values when the test is repeated in one process, so the counters start
    // again here.
    s_first = s_second = 0;
    HOOKPROC first = [](int code, WPARAM w, LPARAM l) -> LRESULT {
        if (code == HCBT_CREATEWND) ++s_first;
        return CallNextHookEx(s_newest, code, w, l);
    };
    HOOKPROC second = [](int code, WPARAM w, LPARAM l) -> LRESULT {
        if (code == HCBT_CREATEWND) ++s_second;
        return CallNextHookEx(s_newest, code, w, l);
    };
    HHOOK a = SetWindowsHookExW(WH_CBT, first, nullptr, GetCurrentThreadId());
    // The hook installed last runs first. Creation calls second, which passes on to first; first
    // passes the handle of second, yet must reach the end of the chain. Choosing the next hook by
    // that handle would call first again without end.
    s_newest = SetWindowsHookExW(WH_CBT, second, nullptr, GetCurrentThreadId());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(s_newest, nullptr);
    HWND h = Make(WS_POPUP, 0, 0, 10, 10);
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(s_first, 1);
    EXPECT_EQ(s_second, 1);
    EXPECT_TRUE(UnhookWindowsHookEx(s_newest));
    EXPECT_TRUE(UnhookWindowsHookEx(a));
    EXPECT_FALSE(UnhookWindowsHookEx(a));
    // A hook that refuses the creation stops it.
    HHOOK refuse = SetWindowsHookExW(WH_CBT, [](int code, WPARAM, LPARAM) -> LRESULT { return code == HCBT_CREATEWND; },
                                     nullptr, GetCurrentThreadId());
    // The hook returns 1 for HCBT_CREATEWND, which refuses the window, and 0 for other codes. An
    // EXPECT is used, so a failure still reaches the unhooking below; a hook left behind would
    // stop later tests on this thread from creating windows.
    EXPECT_EQ(testwin::Create(WS_POPUP, 0, 0, 10, 10), nullptr);
    UnhookWindowsHookEx(refuse);
}

TEST_F(WindowTest, WindowsOfAnEndedThreadAreGone) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    // Written by the thread and read only after join, so they need no lock.
    HWND theirs = nullptr, theirChild = nullptr;
    std::thread t([&] {
        // The thread ends without destroying these windows or running a message loop, so their
        // removal must come from the end of the thread.
        theirs = testwin::Create(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
        theirChild = testwin::Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, theirs, 1);
    });
    t.join();
    ASSERT_NE(theirs, nullptr);
    EXPECT_FALSE(IsWindow(theirs));
    EXPECT_FALSE(IsWindow(theirChild));
    EXPECT_EQ(SendMessageW(theirs, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(theirs, WM_USER, 0, 0));
    EXPECT_TRUE(IsWindow(top));  // this thread's windows stay
}

// A window of a thread that lives on, made a child of a window of a thread that ends, is handed
// back to its own thread: that thread destroys it with WM_DESTROY and WM_NCDESTROY through its
// procedure, so a window thread that quits on WM_NCDESTROY (as renderer windows do) can end.
TEST_F(WindowTest, ChildOfAnotherThreadOutlivesTheEndedParentsThreadAndIsDestroyedByItsOwn) {
    // Hands the window to the test and also fixes the order: the value is set after the hook is
    // installed, so the other thread cannot touch the window before its messages are watched.
    std::promise<HWND> made;
    std::atomic<bool> gotDestroy{false};
    std::atomic<DWORD> destroyThread{0};
    DWORD ownerThread = 0;
    std::thread owner([&] {
        ownerThread = GetCurrentThreadId();
        HWND mine = testwin::Create(WS_POPUP, 0, 0, 40, 40);
        // The hook captures locals of the test by reference. That holds because the owner thread,
        // on which it runs, is joined before they go out of scope.
        testwin::SetHook(mine, [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
            if (msg == WM_DESTROY) gotDestroy = true;
            if (msg == WM_NCDESTROY) {
                destroyThread = GetCurrentThreadId();
                (void)h;
                // PostQuitMessage reaches only the calling thread's queue, so it ends the loop
                // below only if WM_NCDESTROY is delivered on the owner thread.
                PostQuitMessage(0);
            }
            return false;
        });
        made.set_value(mine);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    HWND theirs = made.get_future().get();
    std::thread parentThread([&] {
        HWND parent = testwin::Create(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
        // SetParent does not change the style, so WS_CHILD is set first. For a popup, GetParent
        // would report the owner and not the new parent.
        SetWindowLongPtrW(theirs, GWL_STYLE, WS_CHILD | WS_VISIBLE);
        SetParent(theirs, parent);
        EXPECT_EQ(GetParent(theirs), parent);
    });  // ends with its window still there
    // The end of this thread is what sets off the destruction, so it is joined before the owner.
    parentThread.join();
    owner.join();  // would wait for ever if the owner thread never saw its window destroyed
    EXPECT_TRUE(gotDestroy.load());
    EXPECT_EQ(destroyThread.load(), ownerThread);
    EXPECT_FALSE(IsWindow(theirs));
}
