// Message maps on real windows: every entry cracks wParam/lParam into the handler's arguments,
// results travel back, Default() runs the default processing of the current message, and a
// window's life ends with OnDestroy, OnNcDestroy and PostNcDestroy.
#include <stdexcept>

#include "WindowTestUtil.h"

namespace {

using afxtest::Join;

// The number must differ from the other private messages sent to CRecorderWnd here, WM_USER + 77
// (the throwing handler) and WM_USER + 500 (which must find no entry), or those tests would reach
// the wrong handler.
#define UM_TEST_NOTIFY (WM_USER + 1626)

// Each handler turns its cracked arguments into one line of text in m_log, and the tests compare
// those lines with what they sent. The public fields work in two directions: m_nCreateResult and
// m_bEraseResult are set by a test to choose a handler's result, while the others keep what a
// handler saw for checking afterwards.
class CRecorderWnd : public CWnd {
public:
    std::vector<std::string> m_log;
    int m_nCreateResult = 0;
    BOOL m_bEraseResult = TRUE;
    bool m_bPostNcDestroy = false;
    CREATESTRUCT m_cs{};
    CDC* m_pEraseDC = nullptr;
    HDC m_hEraseDC = nullptr;
    CWnd* m_pSetCursorWnd = nullptr;

    // The arguments go through C varargs, so each one must match its format letter exactly; that
    // is why some handlers cast before they call. Text beyond 159 characters is cut off, since the
    // buffer also holds the terminating zero.
    void Log(const char* fmt, auto... args)
    {
        char buf[160];
        std::snprintf(buf, sizeof buf, fmt, args...);
        m_log.emplace_back(buf);
    }
    // Compares whole entries, not parts of them: "OnSize 0 60 30" does not match "Derived::OnSize
    // 0 60 30", which the test of the derived map depends on.
    bool Saw(const std::string& entry) const
    {
        for (const auto& e : m_log)
            if (e == entry)
                return true;
        return false;
    }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        // Copied because the structure belongs to the message, while the tests read it after
        // Create has returned. The copy is shallow, so the string pointers inside it should not be
        // followed later.
        m_cs = *lpcs;
        Log("OnCreate");
        // A nonzero result leaves before the base handler runs. With -1 the system gives up the
        // creation, and Create reports failure.
        if (m_nCreateResult != 0)
            return m_nCreateResult;
        return CWnd::OnCreate(lpcs);
    }
    afx_msg void OnSize(UINT nType, int cx, int cy) { Log("OnSize %u %d %d", nType, cx, cy); }
    afx_msg void OnMove(int x, int y) { Log("OnMove %d %d", x, y); }
    afx_msg BOOL OnEraseBkgnd(CDC* pDC)
    {
        m_pEraseDC = pDC;
        // The handle is read while the handler runs, so a test can check it without following
        // m_pEraseDC after the message has ended.
        m_hEraseDC = pDC ? pDC->m_hDC : nullptr;
        Log("OnEraseBkgnd");
        return m_bEraseResult;
    }
    afx_msg void OnMouseMove(UINT nFlags, CPoint pt) { Log("OnMouseMove %u %d %d", nFlags, pt.x, pt.y); }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint pt) { Log("OnLButtonDown %u %d %d", nFlags, pt.x, pt.y); }
    afx_msg void OnLButtonUp(UINT nFlags, CPoint pt) { Log("OnLButtonUp %u %d %d", nFlags, pt.x, pt.y); }
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint pt) { Log("OnLButtonDblClk %u %d %d", nFlags, pt.x, pt.y); }
    afx_msg void OnRButtonDown(UINT nFlags, CPoint pt) { Log("OnRButtonDown %u %d %d", nFlags, pt.x, pt.y); }
    afx_msg void OnRButtonUp(UINT nFlags, CPoint pt) { Log("OnRButtonUp %u %d %d", nFlags, pt.x, pt.y); }
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
    {
        Log("OnMouseWheel %u %d %d %d", nFlags, zDelta, pt.x, pt.y);
        return TRUE;
    }
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) { Log("OnKeyDown %u %u 0x%X", nChar, nRepCnt, nFlags); }
    afx_msg void OnTimer(UINT_PTR nIDEvent) { Log("OnTimer %u", static_cast<unsigned>(nIDEvent)); }
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
    {
        m_pSetCursorWnd = pWnd;
        Log("OnSetCursor %u 0x%X", nHitTest, message);
        return TRUE;
    }
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus) { Log("OnShowWindow %d %u", bShow, nStatus); }
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint pt) { Log("OnNcLButtonDown %u %d %d", nHitTest, pt.x, pt.y); }
    afx_msg void OnDestroy()
    {
        Log("OnDestroy");
        CWnd::OnDestroy();
    }
    afx_msg void OnNcDestroy()
    {
        Log("OnNcDestroy");
        CWnd::OnNcDestroy();
    }
    afx_msg LRESULT OnTestNotify(WPARAM wParam, LPARAM lParam)
    {
        Log("OnTestNotify %d %ld", static_cast<int>(wParam), static_cast<long>(lParam));
        // Both arguments show in the result, and swapping them changes it: 3 and 4 give 3004,
        // while 4 and 3 would give 4003.
        return static_cast<LRESULT>(wParam) * 1000 + lParam;
    }
    // Passes WM_SETTEXT on through Default(): the text must arrive as the original message carried it.
    afx_msg LRESULT OnSetText(WPARAM, LPARAM)
    {
        Log("OnSetText");
        return Default();
    }
    afx_msg LRESULT OnThrow(WPARAM, LPARAM) { throw std::runtime_error("handler failed"); }
    // Sets a flag and does not free the object, because the tests keep these windows as locals or
    // members that outlive their system windows.
    void PostNcDestroy() override { m_bPostNcDestroy = true; }

    DECLARE_MESSAGE_MAP()
};

// The ON_WM entries unpack wParam and lParam into typed arguments, while the ON_MESSAGE entries
// pass both on raw and return the handler's LRESULT to the sender. A handler without an entry here
// would not be called, even though it compiles.
BEGIN_MESSAGE_MAP(CRecorderWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_MOVE()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSEWHEEL()
    ON_WM_KEYDOWN()
    ON_WM_TIMER()
    ON_WM_SETCURSOR()
    ON_WM_SHOWWINDOW()
    ON_WM_NCLBUTTONDOWN()
    ON_WM_DESTROY()
    ON_WM_NCDESTROY()
    ON_MESSAGE(UM_TEST_NOTIFY, OnTestNotify)
    ON_MESSAGE(WM_SETTEXT, OnSetText)
    ON_MESSAGE(WM_USER + 77, OnThrow)
END_MESSAGE_MAP()

// A derived window handles WM_SIZE itself and leaves the rest to its base's map.
class CDerivedRecorderWnd : public CRecorderWnd {
protected:
    // Hides the base's OnSize and does not override it, as that one is not virtual. What makes
    // this version run is the entry in the derived map, which is searched before the base's map.
    afx_msg void OnSize(UINT nType, int cx, int cy) { Log("Derived::OnSize %u %d %d", nType, cx, cy); }
    DECLARE_MESSAGE_MAP()
};

// The second argument links to the map searched next. Naming CWnd here would skip CRecorderWnd's
// entries, and OnCreate and OnTestNotify would no longer be found.
BEGIN_MESSAGE_MAP(CDerivedRecorderWnd, CRecorderWnd)
    ON_WM_SIZE()
END_MESSAGE_MAP()

// Commands from menus, accelerators and controls reach their ON_COMMAND / ON_CONTROL entries.
class CCommandWnd : public CWnd {
public:
    std::vector<std::string> m_log;

protected:
    afx_msg void OnPlay() { m_log.push_back("play"); }
    afx_msg void OnStopClicked() { m_log.push_back("stop clicked"); }
    afx_msg void OnStopNotify5() { m_log.push_back("stop code 5"); }
    // One handler serves the whole range, so it is given the command ID to tell the commands
    // apart.
    afx_msg void OnPreset(UINT nID) { m_log.push_back("preset " + std::to_string(nID)); }
    DECLARE_MESSAGE_MAP()
};

// An entry matches on the ID together with the notification code. ID 101 therefore has two
// handlers, one for BN_CLICKED and one for code 5, and code 7 finds neither. Both ends of the
// range 200 to 209 belong to it.
BEGIN_MESSAGE_MAP(CCommandWnd, CWnd)
    ON_COMMAND(100, OnPlay)
    ON_BN_CLICKED(101, OnStopClicked)
    ON_CONTROL(5, 101, OnStopNotify5)
    ON_COMMAND_RANGE(200, 209, OnPreset)
END_MESSAGE_MAP()

class MessageMapTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so the tests can rely on
    // m_top having a window.
    void SetUp() override { ASSERT_TRUE(m_top.CreateTop()); }
    void TearDown() override
    {
        // The locals of a test body are destructed before TearDown runs, so m_top still has its
        // window while the test's own child windows are being destroyed.
        m_top.DestroyWindow();
        afxtest::PumpPending();
    }
    afxtest::CTopWnd m_top;
};

TEST_F(MessageMapTest, CreateDeliversCreateStructSizeAndMove)
{
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, u"child", WS_VISIBLE, CRect(10, 20, 110, 70), &m_top, 42));
    ASSERT_NE(wnd.m_hWnd, nullptr);
    // WM_CREATE need not be the first message a new window gets, but it is the first one with an
    // entry in this map, so it heads the log.
    EXPECT_EQ(wnd.m_log.front(), "OnCreate") << Join(wnd.m_log);
    // CRect takes left, top, right and bottom, while CREATESTRUCT holds sizes: 110 - 10 gives a cx
    // of 100, and 70 - 20 gives a cy of 50.
    EXPECT_EQ(wnd.m_cs.cx, 100);
    EXPECT_EQ(wnd.m_cs.cy, 50);
    EXPECT_EQ(wnd.m_cs.hwndParent, m_top.m_hWnd);
    EXPECT_TRUE(static_cast<DWORD>(wnd.m_cs.style) & WS_CHILD);  // Create always makes a child
    // The leading 0 is SIZE_RESTORED. The child has no border or caption, so its client size
    // equals the window size of 100 by 50.
    EXPECT_TRUE(wnd.Saw("OnSize 0 100 50")) << Join(wnd.m_log);
    EXPECT_TRUE(wnd.Saw("OnMove 10 20")) << Join(wnd.m_log);
    EXPECT_EQ(wnd.GetDlgCtrlID(), 42);
    EXPECT_EQ(wnd.GetParent(), &m_top);
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);

    // Emptied so that entries from the creation cannot satisfy the checks on the move.
    wnd.m_log.clear();
    wnd.MoveWindow(5, 6, 200, 80);
    EXPECT_TRUE(wnd.Saw("OnSize 0 200 80")) << Join(wnd.m_log);
    EXPECT_TRUE(wnd.Saw("OnMove 5 6")) << Join(wnd.m_log);
    CRect rc;
    wnd.GetClientRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 200, 80));
    wnd.DestroyWindow();
}

TEST_F(MessageMapTest, HandlersReceiveCrackedArguments)
{
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 100, 100), &m_top, 1));
    // Mouse positions are signed 16-bit halves of lParam, so 65535 in the low half must arrive as
    // -1. MK_LBUTTON | MK_SHIFT is 1 | 4, logged as 5. The wheel packs the keys into the low half
    // of wParam and the signed delta into the high half, giving 8 and -120. For a key, the low
    // half of lParam is the repeat count and the high half the flags, so (3, 0x39) becomes "3
    // 0x39".
    struct Case {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        const char* expected;
    } cases[] = {
        {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-3, 40), "OnMouseMove 1 -3 40"},
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(12, 34), "OnLButtonDown 5 12 34"},
        {WM_LBUTTONUP, 0, MAKELPARAM(65535, 2), "OnLButtonUp 0 -1 2"},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(7, 8), "OnLButtonDblClk 1 7 8"},
        {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 60), "OnRButtonDown 2 50 60"},
        {WM_RBUTTONUP, 0, MAKELPARAM(51, 61), "OnRButtonUp 0 51 61"},
        {WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-120)), MAKELPARAM(300, -20),
         "OnMouseWheel 8 -120 300 -20"},
        {WM_KEYDOWN, VK_ESCAPE, MAKELPARAM(1, 0x4001), "OnKeyDown 27 1 0x4001"},
        {WM_KEYDOWN, VK_SPACE, MAKELPARAM(3, 0x39), "OnKeyDown 32 3 0x39"},
        {WM_TIMER, 7, 0, "OnTimer 7"},
        {WM_SHOWWINDOW, TRUE, 0, "OnShowWindow 1 0"},
        {WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(100, 200), "OnNcLButtonDown 2 100 200"},
        {UM_TEST_NOTIFY, 2, 9, "OnTestNotify 2 9"},
    };
    for (const auto& c : cases) {
        wnd.m_log.clear();
        wnd.SendMessage(c.msg, c.wParam, c.lParam);
        // Must be a fatal check, because back() on an empty vector is undefined. The expected text
        // names the case that failed.
        ASSERT_FALSE(wnd.m_log.empty()) << c.expected;
        EXPECT_EQ(wnd.m_log.back(), c.expected);
    }
}

TEST_F(MessageMapTest, ResultsTravelBack)
{
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &m_top, 1));
    EXPECT_EQ(wnd.SendMessage(UM_TEST_NOTIFY, 3, 4), 3004);

    // Has to stay alive through both WM_ERASEBKGND messages below, since its handle travels in
    // their wParam and its address is compared with what the handler received.
    CClientDC dc(&wnd);
    ASSERT_NE(dc.m_hDC, nullptr);
    wnd.m_bEraseResult = TRUE;
    EXPECT_EQ(wnd.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0), TRUE);
    EXPECT_EQ(wnd.m_hEraseDC, dc.m_hDC);  // the handler's CDC wraps the message's DC
    EXPECT_EQ(wnd.m_pEraseDC, &dc);       // and is the permanent object that owns it
    // The same message is sent with the opposite result, so an answer fixed at TRUE could not pass
    // both checks.
    wnd.m_bEraseResult = FALSE;
    EXPECT_EQ(wnd.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0), FALSE);

    // OnSetCursor gets the window under the pointer as an object.
    EXPECT_EQ(wnd.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    // lParam carried the hit test in its low half and the mouse message in its high half: HTCLIENT
    // is 1 and WM_MOUSEMOVE is 0x200.
    EXPECT_EQ(wnd.m_log.back(), "OnSetCursor 1 0x200");
    EXPECT_EQ(wnd.m_pSetCursorWnd, &wnd);
}

TEST_F(MessageMapTest, CommandsFindTheirEntries)
{
    CCommandWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &m_top, 1));
    LPARAM control = reinterpret_cast<LPARAM>(m_top.m_hWnd);  // any window stands for the control
    // The low half of wParam is the command ID and the high half the notification code; lParam is
    // the control's window, or zero for menus and accelerators. An accelerator sends code 1, and
    // it must still reach the ON_COMMAND entry that also serves the menu's code 0.
    struct Case {
        WPARAM wParam;
        LPARAM lParam;
        const char* expected;
    } cases[] = {
        {MAKEWPARAM(100, 0), 0, "play"},                      // menu
        {MAKEWPARAM(100, 1), 0, "play"},                      // accelerator
        {MAKEWPARAM(101, BN_CLICKED), control, "stop clicked"},
        {MAKEWPARAM(101, 5), control, "stop code 5"},
        {MAKEWPARAM(204, 0), 0, "preset 204"},
        {MAKEWPARAM(200, 0), 0, "preset 200"},
        {MAKEWPARAM(210, 0), 0, ""},                          // outside the range
        {MAKEWPARAM(101, 7), control, ""},                    // a code nobody handles
    };
    for (const auto& c : cases) {
        wnd.m_log.clear();
        wnd.SendMessage(WM_COMMAND, c.wParam, c.lParam);
        // Compares the joined log as a whole, so a command that reached two handlers would fail as
        // well. An empty expectation means that no handler ran.
        EXPECT_EQ(Join(wnd.m_log), c.expected) << LOWORD(c.wParam) << "/" << HIWORD(c.wParam);
    }
}

TEST_F(MessageMapTest, DefaultRunsTheCurrentMessage)
{
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &m_top, 1));
    // Arrives as WM_SETTEXT at OnSetText, which ignores its own arguments. The text can reach the
    // window only if Default() still knows the message being handled. The Korean characters would
    // also show a loss in a narrow-character conversion.
    wnd.SetWindowText(u"제목 text");
    EXPECT_TRUE(wnd.Saw("OnSetText"));
    CString text;
    wnd.GetWindowText(text);
    EXPECT_EQ(text, CString(u"제목 text"));
    // A message no map names goes to the default procedure.
    EXPECT_EQ(wnd.SendMessage(WM_USER + 500, 1, 2), 0);
}

TEST_F(MessageMapTest, DerivedMapOverridesAndFallsBackToBase)
{
    CDerivedRecorderWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 60, 30), &m_top, 1));
    EXPECT_TRUE(wnd.Saw("Derived::OnSize 0 60 30")) << Join(wnd.m_log);
    // The base's handler must not run in addition to the derived one: the search ends at the first
    // matching entry.
    EXPECT_FALSE(wnd.Saw("OnSize 0 60 30")) << Join(wnd.m_log);
    EXPECT_EQ(wnd.m_log.front(), "OnCreate");  // from the base's map
    EXPECT_EQ(wnd.SendMessage(UM_TEST_NOTIFY, 1, 1), 1001);
}

TEST_F(MessageMapTest, FailedCreateLeavesObjectWithoutWindow)
{
    CRecorderWnd wnd;
    // Set before Create, because OnCreate runs inside that call and reads it there.
    wnd.m_nCreateResult = -1;
    EXPECT_FALSE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &m_top, 1));
    // The window did exist while OnCreate ran, so the object had a handle for a time; after the
    // failure it must not keep it.
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_TRUE(wnd.Saw("OnCreate"));
    // An unknown class fails too, before any message.
    CRecorderWnd other;
    EXPECT_FALSE(other.Create(u"NoSuchClass", nullptr, WS_VISIBLE, CRect(0, 0, 5, 5), &m_top, 2));
    EXPECT_EQ(other.m_hWnd, nullptr);
    EXPECT_TRUE(other.m_log.empty());
}

TEST_F(MessageMapTest, DestroyEndsWithNcDestroyAndDetaches)
{
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &m_top, 1));
    // Kept aside because m_hWnd is null once the window is gone, and the checks below still need
    // the old handle.
    HWND hWnd = wnd.m_hWnd;
    wnd.m_log.clear();
    EXPECT_TRUE(wnd.DestroyWindow());
    // Fatal, because size() is unsigned: with fewer than two entries, size() - 2 would wrap around
    // and index far outside the vector.
    ASSERT_GE(wnd.m_log.size(), 2u) << Join(wnd.m_log);
    EXPECT_EQ(wnd.m_log[wnd.m_log.size() - 2], "OnDestroy");
    EXPECT_EQ(wnd.m_log.back(), "OnNcDestroy");
    EXPECT_TRUE(wnd.m_bPostNcDestroy);
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    EXPECT_FALSE(::IsWindow(hWnd));
    // A second destroy, and calls on the window-less object, fail cleanly.
    EXPECT_FALSE(wnd.DestroyWindow());
    EXPECT_FALSE(wnd.ShowWindow(SW_SHOW));
    // A live window would have answered 1001, so the 0 shows that the handler was not reached.
    EXPECT_EQ(wnd.SendMessage(UM_TEST_NOTIFY, 1, 1), 0);
    EXPECT_FALSE(wnd.IsWindowVisible());
}

// A window procedure that keeps WM_NCDESTROY from the message map.
class CSwallowingWnd : public CWnd {
public:
    // Runs ahead of the message map. Returning 0 here means that neither the map nor CWnd's own
    // handling sees WM_NCDESTROY, while every other message takes the normal way.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NCDESTROY)
            return 0;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Detaching the object must not depend on OnNcDestroy being reached. Otherwise the map would keep
// pointing at an object whose window is gone, and could later give it out for a reused handle.
TEST_F(MessageMapTest, HandleLeavesTheMapEvenWhenNcDestroyIsKept)
{
    CSwallowingWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 20, 20), &m_top, 1));
    HWND hWnd = wnd.m_hWnd;
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

// A window that makes its children in OnCreate, as hosts and players do.
class CNestingWnd : public CWnd {
public:
    // One child is made before the nested window and one after it, so the test covers creations on
    // both sides of an inner Create.
    CRecorderWnd m_child1, m_child2;
    CNestingWnd* m_pInner = nullptr;
    // Number of further levels to nest below this window. Each inner window gets one less, and 0
    // ends the recursion.
    int m_nDepth = 0;
    // The inner object is owned here, and deleting a null pointer does nothing. Each inner
    // destructor deletes the next one, so the whole chain is freed.
    ~CNestingWnd() override { delete m_pInner; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        if (CWnd::OnCreate(lpcs) == -1)
            return -1;
        if (!m_child1.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), this, 1))
            return -1;
        if (m_nDepth > 0) {
            // Stored in the member before Create is tried, so the destructor frees it even when
            // that creation fails.
            m_pInner = new CNestingWnd;
            // Has to come before Create, which calls the inner OnCreate and there reads the depth.
            m_pInner->m_nDepth = m_nDepth - 1;
            if (!m_pInner->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 20, 20), this, 3))
                return -1;
        }
        return m_child2.Create(nullptr, nullptr, WS_VISIBLE, CRect(10, 0, 20, 10), this, 2) ? 0 : -1;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNestingWnd, CWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

TEST_F(MessageMapTest, WindowsCreatedInsideOnCreateGetTheirObjects)
{
    CNestingWnd wnd;
    // Depth 2 gives three nested windows with depths 2, 1 and 0. Each has two recorder children,
    // so the single Create below makes nine windows, each of which must be attached to its own
    // object.
    wnd.m_nDepth = 2;
    ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 100, 100), &m_top, 9));
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_child1.m_hWnd), &wnd.m_child1);
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_child2.m_hWnd), &wnd.m_child2);
    EXPECT_EQ(wnd.m_child1.GetParent(), &wnd);
    ASSERT_NE(wnd.m_pInner, nullptr);
    ASSERT_NE(wnd.m_pInner->m_pInner, nullptr);
    CNestingWnd* deepest = wnd.m_pInner->m_pInner;
    EXPECT_EQ(CWnd::FromHandlePermanent(deepest->m_hWnd), deepest);
    EXPECT_EQ(deepest->GetParent(), wnd.m_pInner);
    // The last child made at the innermost level. Its ID shows that creation went on correctly
    // there after m_child1.
    EXPECT_EQ(deepest->m_child2.GetDlgCtrlID(), 2);
    EXPECT_TRUE(deepest->m_child1.Saw("OnCreate"));
    // A later creation on the same thread still attaches (the hook went away with the outer one).
    CRecorderWnd later;
    ASSERT_TRUE(later.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 5, 5), &m_top, 4));
    EXPECT_TRUE(later.Saw("OnCreate"));
    wnd.DestroyWindow();
}

TEST_F(MessageMapTest, ChildrenAreDestroyedWithTheirParent)
{
    CRecorderWnd parent, child;
    ASSERT_TRUE(parent.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &m_top, 1));
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 2));
    // Nothing is called on the child: the system destroys its window along with the parent's, and
    // the child's object must notice that through its own messages.
    parent.DestroyWindow();
    EXPECT_TRUE(child.Saw("OnNcDestroy"));
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_EQ(parent.m_hWnd, nullptr);
}

TEST_F(MessageMapTest, ObjectDestroyedFirstTakesItsWindow)
{
    // Declared outside the block so that the handle can still be examined after the object is
    // gone.
    HWND hWnd = nullptr;
    {
        CRecorderWnd wnd;
        ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &m_top, 1));
        hWnd = wnd.m_hWnd;
    }
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
}

TEST_F(MessageMapTest, ThrowingHandlerEndsOnlyItsMessage)
{
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &m_top, 1));
    // The exception does not come out of SendMessage. The sender gets 0, as the handler produced
    // no result.
    EXPECT_EQ(wnd.SendMessage(WM_USER + 77, 0, 0), 0);
    EXPECT_EQ(wnd.SendMessage(UM_TEST_NOTIFY, 2, 2), 2002);  // the window still works
}

TEST_F(MessageMapTest, FrameWindowDeletesItselfAndCloses)
{
    // Must come from the heap, since the frame frees itself when its window ends. The test
    // therefore has no delete, and after WM_CLOSE it must not touch this pointer, which is why the
    // handle is saved.
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, u"frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100)));
    HWND hWnd = frame->m_hWnd;
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), frame);
    EXPECT_TRUE(frame->IsKindOf(RUNTIME_CLASS(CFrameWnd)));
    // WM_CLOSE destroys it; PostNcDestroy frees the object (checked by the sanitizer builds).
    ::SendMessageW(hWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
}

TEST_F(MessageMapTest, RegisteredClassesAreReused)
{
    // Equal arguments must lead to the same class name, and a different style and cursor to
    // another one. The names are compared below as text, since equal addresses are not what the
    // test asks for.
    LPCWSTR a = AfxRegisterWndClass(CS_DBLCLKS, nullptr, nullptr, nullptr);
    LPCWSTR b = AfxRegisterWndClass(CS_DBLCLKS, nullptr, nullptr, nullptr);
    LPCWSTR c = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(CString(a), CString(b));
    EXPECT_NE(CString(a), CString(c));
    WNDCLASSW wc{};
    ASSERT_TRUE(::GetClassInfoW(AfxGetInstanceHandle(), c, &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.lpfnWndProc, &AfxWndProc);

    CRecorderWnd wnd;
    // Uses the registered name for a real window; reading the class name back from the system
    // shows that the window belongs to that class and not to a default one.
    ASSERT_TRUE(wnd.CreateEx(0, c, u"x", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &m_top, 9));
    EXPECT_TRUE(wnd.Saw("OnCreate"));
    WCHAR name[128] = {};
    ASSERT_GT(::GetClassNameW(wnd.m_hWnd, name, 128), 0);
    EXPECT_EQ(CString(name), CString(c));
}

}  // namespace
