// Worker threads (AfxBeginThread, AfxEndThread) and the application object's life: InitInstance,
// the message pump with idle time, the main window and the end of the loop.
#include <zp/DisplayBackend.h>

#include <atomic>

#include "WindowTestUtil.h"

namespace {

// Runs worker threads to their end and then a whole application from start to close. WorkerProc
// counts its run in WorkerArgs, posts UM_WORKER_DONE to a CNotifyWnd and leaves by return or by
// AfxEndThread. WaitAndExitCode waits for that end, and pumping afterwards delivers the posted
// message on the test's own thread. Workers start suspended, so that m_bAutoDelete can be cleared
// before the thread has a chance to finish. CTestApp closes its main window from its first idle
// call, which lets AfxWinMain return.
#define UM_WORKER_DONE (WM_USER + 900)

// Shared by the test and its worker. It lives on the test's stack, so the test must wait for the
// thread before leaving. The counter is atomic because the worker writes it while the test may
// read it.
struct WorkerArgs {
    HWND hNotify = nullptr;
    std::atomic<int> ran{0};
    // Zero lets WorkerProc return 17; any other value is passed to AfxEndThread as the exit code.
    int exitByEnd = 0;
};

UINT WorkerProc(LPVOID pParam)
{
    auto* args = static_cast<WorkerArgs*>(pParam);
    args->ran++;
    ::PostMessageW(args->hNotify, UM_WORKER_DONE, 5, 6);
    // AfxEndThread does not come back, so the return below is reached only when exitByEnd is 0.
    // FALSE leaves the CWinThread object alive for the test to query and delete.
    if (args->exitByEnd)
        AfxEndThread(static_cast<UINT>(args->exitByEnd), FALSE);
    return 17;
}

// Records the number of calls and the last parameters, so the test can see that the message came
// once and with the values posted.
class CNotifyWnd : public CWnd {
public:
    int m_nCalls = 0;
    WPARAM m_wParam = 0;
    LPARAM m_lParam = 0;

protected:
    afx_msg LRESULT OnWorkerDone(WPARAM wParam, LPARAM lParam)
    {
        ++m_nCalls;
        m_wParam = wParam;
        m_lParam = lParam;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNotifyWnd, CWnd)
    ON_MESSAGE(UM_WORKER_DONE, OnWorkerDone)
END_MESSAGE_MAP()

DWORD WaitAndExitCode(CWinThread* pThread)
{
    // The wait must come first, as a thread still running has no final exit code. It is limited to
    // five seconds so a stuck worker fails the test instead of hanging it. The thread object must
    // outlive its thread here, since its handle is used after the end.
    EXPECT_EQ(::WaitForSingleObject(pThread->m_hThread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(::GetExitCodeThread(pThread->m_hThread, &code));
    return code;
}

TEST(AfxThreads, WorkerRunsAndPostsToTheWindowThread)
{
    CNotifyWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    WorkerArgs args;
    args.hNotify = wnd.m_hWnd;
    CWinThread* pThread = AfxBeginThread(&WorkerProc, &args, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    // Must happen before ResumeThread: a thread that finishes with this flag set deletes its own
    // object, and pThread would then dangle.
    pThread->m_bAutoDelete = FALSE;
    EXPECT_EQ(args.ran.load(), 0);  // suspended until resumed
    pThread->ResumeThread();
    EXPECT_EQ(WaitAndExitCode(pThread), 17u);
    EXPECT_EQ(args.ran.load(), 1);
    // The worker only queued its message. The handler runs when this thread pumps, so the counts
    // are checked after it.
    afxtest::PumpPending();
    EXPECT_EQ(wnd.m_nCalls, 1);
    EXPECT_EQ(wnd.m_wParam, 5u);
    EXPECT_EQ(wnd.m_lParam, 6);
    // With automatic deletion off, the test owns the object.
    delete pThread;
    wnd.DestroyWindow();
}

TEST(AfxThreads, EndThreadSetsTheExitCode)
{
    WorkerArgs args;
    args.exitByEnd = 99;
    CWinThread* pThread = AfxBeginThread(&WorkerProc, &args, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    EXPECT_EQ(WaitAndExitCode(pThread), 99u);
    delete pThread;
    afxtest::PumpPending();
}

TEST(AfxThreads, BadArgumentsStartNothing)
{
    // Each call is refused with a null result: a null function, a null class, and a class not
    // derived from CWinThread.
    EXPECT_EQ(AfxBeginThread(static_cast<AFX_THREADPROC>(nullptr), nullptr), nullptr);
    EXPECT_EQ(AfxBeginThread(static_cast<CRuntimeClass*>(nullptr)), nullptr);
    EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWnd)), nullptr);  // not a thread class
}

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp(u"ZpTestApp") {}
    int m_nIdle = 0;
    bool m_bMainSeen = false;
    // A copy of the handle, kept because m_pMainWnd is null by the time the test checks that the
    // window is gone.
    HWND m_hMain = nullptr;

    BOOL InitInstance() override
    {
        auto* frame = new CFrameWnd;
        // Returning FALSE here would keep the message loop from starting.
        if (!frame->Create(nullptr, u"main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 160, 120)))
            return FALSE;
        m_pMainWnd = frame;
        m_hMain = frame->m_hWnd;
        frame->ShowWindow(SW_SHOW);
        return TRUE;
    }
    BOOL OnIdle(LONG lCount) override
    {
        // The first idle time closes the main window, which ends the loop.
        if (m_nIdle++ == 0 && m_pMainWnd) {
            m_bMainSeen = AfxGetMainWnd() == m_pMainWnd;
            // Posted and not sent, so the close is handled by the message loop after this idle
            // call has returned.
            m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return CWinApp::OnIdle(lCount);
    }
};

TEST(AfxApplication, RunEndsWhenTheMainWindowCloses)
{
    // Clears messages left by earlier tests before the application's own loop starts.
    afxtest::PumpPending();
    CTestApp app;
    // Constructing the object makes it the current application. AfxWinMain takes no application
    // argument and finds it that way, so the test stops if this fails.
    ASSERT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetThread(), &app);
    EXPECT_STREQ(CString(AfxGetAppName()).ToUtf8().c_str(), "ZpTestApp");
    int code = AfxWinMain(nullptr, nullptr, const_cast<LPWSTR>(u""), SW_SHOW);
    EXPECT_EQ(code, 0);
    EXPECT_GT(app.m_nIdle, 0);
    EXPECT_TRUE(app.m_bMainSeen);
    EXPECT_EQ(app.m_pMainWnd, nullptr);  // the closed main window was let go
    EXPECT_FALSE(::IsWindow(app.m_hMain));
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

}  // namespace

namespace {

TEST(AfxApplication, MessageBoxIsOwnedByTheMainWindowAndNamedForTheApp)
{
    CTestApp app;
    afxtest::CTopWnd top;
    ASSERT_TRUE(top.CreateTop());
    app.m_pMainWnd = &top;
    // The record is shared by the whole process, so the test checks that the count grows by one,
    // not its absolute value.
    int before = zp::win::LastMessageBox().count;
    EXPECT_EQ(AfxMessageBox(u"장치를 열 수 없습니다", MB_OK | MB_ICONERROR), IDOK);
    auto record = zp::win::LastMessageBox();
    EXPECT_EQ(record.count, before + 1);
    EXPECT_EQ(record.text, std::u16string(u"장치를 열 수 없습니다"));
    EXPECT_EQ(record.caption, std::u16string(u"ZpTestApp"));
    EXPECT_EQ(record.owner, top.m_hWnd);
    EXPECT_EQ(record.type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    // A prompt id without a string still shows which prompt was meant.
    AfxMessageBox(61234u);
    EXPECT_EQ(zp::win::LastMessageBox().text, std::u16string(u"61234"));
    // The main window is only lent and lives on the stack, so the application lets go of it before
    // it is destroyed.
    app.m_pMainWnd = nullptr;
    top.DestroyWindow();
    afxtest::PumpPending();
}

}  // namespace
