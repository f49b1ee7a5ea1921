// Pre-translation: a message is offered to its target window and then to each ancestor in turn,
// until one of them takes it; a taken message is not dispatched.
#include "WindowTestUtil.h"

namespace {

// Records both stages a message can pass through. PreTranslateMessage logs "pre:" with the
// window's name and takes the message if m_bTake is set; WindowProc logs "dispatch:" when the
// message is really delivered. All windows of a test write to one shared log, so its order shows
// the path of the walk and whether dispatch followed.
class CWalkWnd : public CWnd {
public:
    // Keeps both pointers without copying, so the name and the log must outlive the window. The
    // fixture passes string literals and its own m_log.
    CWalkWnd(const char* name, std::vector<std::string>* log) : m_name(name), m_pLog(log) {}
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == m_nWatch)
            m_pLog->push_back(std::string("pre:") + m_name);
        return pMsg->message == m_nWatch && m_bTake;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == m_nWatch)
            m_pLog->push_back(std::string("dispatch:") + m_name);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    const char* m_name;
    std::vector<std::string>* m_pLog;
    // Must equal the number in MessageFor and in the posted messages; other messages pass through
    // without being logged.
    UINT m_nWatch = WM_USER + 300;
    BOOL m_bTake = FALSE;
};

class PreTranslateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Parents are created before children, as each Create needs its parent's window. The chain
        // is top, host, player, leaf, and below the leaf a window without an object.
        ASSERT_TRUE(m_top.CreateEx(0, AfxRegisterWndClass(0), u"top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                   nullptr));
        ASSERT_TRUE(m_host.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 300, 200), &m_top, 1));
        ASSERT_TRUE(m_player.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 200, 100), &m_host, 2));
        ASSERT_TRUE(m_leaf.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &m_player, 3));
        // A window between that belongs to no object: the walk passes over it.
        m_hForeign = ::CreateWindowExW(0, AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 20, 20,
                                       m_leaf.m_hWnd, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hForeign, nullptr);
    }
    void TearDown() override
    {
        m_top.DestroyWindow();
        afxtest::PumpPending();
    }
    MSG MessageFor(HWND hWnd) const
    {
        MSG msg{};
        msg.hwnd = hWnd;
        msg.message = WM_USER + 300;
        return msg;
    }
    // Declared ahead of the windows, so it is built before them and destroyed after them. They
    // hold its address and may still log while they are torn down.
    std::vector<std::string> m_log;
    CWalkWnd m_top{"top", &m_log};
    CWalkWnd m_host{"host", &m_log};
    CWalkWnd m_player{"player", &m_log};
    CWalkWnd m_leaf{"leaf", &m_log};
    HWND m_hForeign = nullptr;
};

TEST_F(PreTranslateTest, WalkGoesFromTargetUpThroughAncestors)
{
    // Addressed to the window without an object: the log starts at the leaf, its nearest ancestor
    // that has one.
    MSG msg = MessageFor(m_hForeign);
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(nullptr, &msg));
    EXPECT_EQ(afxtest::Join(m_log), "pre:leaf | pre:player | pre:host | pre:top");
}

TEST_F(PreTranslateTest, WalkStopsAtTheFirstThatTakesIt)
{
    m_player.m_bTake = TRUE;
    MSG msg = MessageFor(m_leaf.m_hWnd);
    EXPECT_TRUE(CWnd::WalkPreTranslateTree(nullptr, &msg));
    EXPECT_EQ(afxtest::Join(m_log), "pre:leaf | pre:player");
    // The host taking it also ends the walk, above the player.
    m_log.clear();
    m_player.m_bTake = FALSE;
    m_host.m_bTake = TRUE;
    EXPECT_TRUE(CWnd::WalkPreTranslateTree(nullptr, &msg));
    EXPECT_EQ(afxtest::Join(m_log), "pre:leaf | pre:player | pre:host");
}

TEST_F(PreTranslateTest, WalkEndsAtTheStopWindow)
{
    MSG msg = MessageFor(m_leaf.m_hWnd);
    // The stop window is itself still offered the message. The walk ends after it, so "pre:top" is
    // missing.
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(m_host.m_hWnd, &msg));
    EXPECT_EQ(afxtest::Join(m_log), "pre:leaf | pre:player | pre:host");
    // A null message, like a handle that names no window, yields FALSE and offers nothing to
    // anyone.
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(nullptr, nullptr));
    MSG stale = MessageFor(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7fff1234)));
    m_log.clear();
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(nullptr, &stale));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(PreTranslateTest, PumpDispatchesOnlyWhatNobodyTook)
{
    CWinThread thread;
    thread.m_pMainWnd = &m_top;
    // Posted and not sent, because a sent message goes straight to the window procedure and would
    // bypass the pump and its walk.
    ASSERT_TRUE(m_leaf.PostMessage(WM_USER + 300, 0, 0));
    ASSERT_TRUE(thread.PumpMessage());
    // The four offers come first and the delivery last, and only the target is dispatched to, not
    // its ancestors.
    EXPECT_EQ(afxtest::Join(m_log), "pre:leaf | pre:player | pre:host | pre:top | dispatch:leaf");

    m_log.clear();
    m_host.m_bTake = TRUE;
    ASSERT_TRUE(m_leaf.PostMessage(WM_USER + 300, 0, 0));
    ASSERT_TRUE(thread.PumpMessage());
    EXPECT_EQ(afxtest::Join(m_log), "pre:leaf | pre:player | pre:host");
    // The thread object must not be left pointing at a window that belongs to the fixture.
    thread.m_pMainWnd = nullptr;
}

TEST_F(PreTranslateTest, PumpEndsOnQuit)
{
    CWinThread thread;
    ::PostQuitMessage(3);
    EXPECT_FALSE(thread.PumpMessage());
    EXPECT_EQ(thread.m_msgCur.message, static_cast<UINT>(WM_QUIT));
    // The exit code is the value given to PostQuitMessage, which WM_QUIT carries in its wParam;
    // m_msgCur still holds that message.
    EXPECT_EQ(thread.ExitInstance(), 3);
}

}  // namespace
