// Handle maps: objects of ours are permanent, other windows get temporary wrappers that live until
// idle time, and stale or null handles give no object.
#include <thread>

#include "WindowTestUtil.h"

namespace {

class CCountingWnd : public CWnd {
public:
    int m_nSizes = 0;
    afx_msg void OnSize(UINT, int, int) { ++m_nSizes; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingWnd, CWnd)
    ON_WM_SIZE()
END_MESSAGE_MAP()

class HandleMapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_top.CreateTop()); }
    void TearDown() override
    {
        if (m_hForeign && ::IsWindow(m_hForeign))
            ::DestroyWindow(m_hForeign);
        m_top.DestroyWindow();
        CWnd::DeleteTempMap();
        afxtest::PumpPending();
    }
    HWND MakeForeignChild()
    {
        // A window made straight through the system, with the system's default procedure.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &::DefWindowProcW;
            wc.hInstance = AfxGetInstanceHandle();
            wc.lpszClassName = u"ZpAfxTestForeign";
            ::RegisterClassW(&wc);
            registered = true;
        }
        m_hForeign = ::CreateWindowExW(0, u"ZpAfxTestForeign", u"foreign", WS_CHILD | WS_VISIBLE, 0, 0, 30, 30,
                                       m_top.m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(77)),
                                       AfxGetInstanceHandle(), nullptr);
        return m_hForeign;
    }
    afxtest::CTopWnd m_top;
    HWND m_hForeign = nullptr;
};

TEST_F(HandleMapTest, OurWindowsArePermanent)
{
    EXPECT_EQ(CWnd::FromHandlePermanent(m_top.m_hWnd), &m_top);
    EXPECT_EQ(CWnd::FromHandle(m_top.m_hWnd), &m_top);
}

TEST_F(HandleMapTest, ForeignWindowsGetTemporaryWrappers)
{
    HWND h = MakeForeignChild();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    CWnd* temp = CWnd::FromHandle(h);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, h);
    EXPECT_EQ(CWnd::FromHandle(h), temp);  // the same wrapper until idle time
    EXPECT_EQ(temp->GetDlgCtrlID(), 77);
    EXPECT_EQ(temp->GetParent(), &m_top);
    // Dropping the temporaries leaves the window alone.
    CWnd::DeleteTempMap();
    EXPECT_TRUE(::IsWindow(h));
    CWnd* again = CWnd::FromHandle(h);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_hWnd, h);
    // Idle time of a class-library thread drops them too.
    CWinThread thread;
    EXPECT_TRUE(thread.OnIdle(0));
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    EXPECT_TRUE(::IsWindow(h));
}

TEST_F(HandleMapTest, NullAndStaleHandlesGiveNoObject)
{
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(nullptr), nullptr);
    HWND h = MakeForeignChild();
    ::DestroyWindow(h);
    m_hForeign = nullptr;
    EXPECT_EQ(CWnd::FromHandle(h), nullptr);
    EXPECT_EQ(CWnd::FromHandle(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x5eadbeef))), nullptr);
    // A wrapper over a null handle answers every call with failure.
    CWnd empty;
    CRect rc(1, 2, 3, 4);
    empty.GetClientRect(&rc);
    EXPECT_TRUE(rc.IsRectNull());
    EXPECT_EQ(empty.GetParent(), nullptr);
    EXPECT_FALSE(empty.PostMessage(WM_USER, 0, 0));
    EXPECT_EQ(empty.SetTimer(1, 10, nullptr), 0u);
    EXPECT_EQ(empty.GetSafeHwnd(), nullptr);
}

TEST_F(HandleMapTest, AttachDetachAndSubclass)
{
    HWND h = MakeForeignChild();
    CCountingWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(h));
    EXPECT_EQ(CWnd::FromHandlePermanent(h), &wnd);
    // Its messages now reach our map first, then the procedure it had.
    ::MoveWindow(h, 0, 0, 40, 40, TRUE);
    EXPECT_EQ(wnd.m_nSizes, 1);
    CString text;
    wnd.GetWindowText(text);
    EXPECT_EQ(text, CString(u"foreign"));
    EXPECT_FALSE(CCountingWnd().Attach(h));  // a window has one object
    EXPECT_EQ(wnd.UnsubclassWindow(), h);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    ::MoveWindow(h, 0, 0, 50, 50, TRUE);
    EXPECT_EQ(wnd.m_nSizes, 1);

    CWnd plain;
    ASSERT_TRUE(plain.Attach(h));
    EXPECT_EQ(CWnd::FromHandle(h), &plain);
    EXPECT_EQ(plain.Detach(), h);
    EXPECT_EQ(plain.m_hWnd, nullptr);
    EXPECT_TRUE(::IsWindow(h));  // detaching never destroys
}

TEST_F(HandleMapTest, PermanentLookupWorksFromAnotherThread)
{
    CWnd* seen = nullptr;
    HWND h = m_top.m_hWnd;
    std::thread worker([&] { seen = CWnd::FromHandlePermanent(h); });
    worker.join();
    EXPECT_EQ(seen, &m_top);
}

}  // namespace
