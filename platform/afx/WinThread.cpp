// CWinThread: worker and user-interface threads of the class library, and the message pump.
#include "afxwin.h"
#include "SafeHandles.h"

#include <pthread.h>

#include <cstdint>
#include <memory>

#include "ThreadState.h"

using zp::afx::CurrentThreadState;

// Starts threads, runs them to their end and pumps messages for those with windows. AfxBeginThread
// creates the object and its suspended system thread; ThreadEntry then passes control to RunThread
// on the new thread. RunThread either calls the given procedure or goes through InitInstance, Run
// and ExitInstance, then cleans up the thread's state and may delete the object. Run alternates
// idle work with PumpMessage, and both share m_msgCur, which also carries the exit code.
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

namespace {

// Thrown by AfxEndThread and caught where the thread started, so the thread's stack unwinds.
struct ThreadExit {
    UINT nExitCode;
    // A request only: RunThread deletes the object if m_bAutoDelete is set as well.
    BOOL bDelete;
};

DWORD WINAPI ThreadEntry(LPVOID pParam)
{
    auto* pThread = static_cast<CWinThread*>(pParam);
    return pThread->RunThread();
}

}  // namespace

// m_bAutoDelete starts as TRUE, so an object that runs as a thread must come from new unless the
// flag is cleared.
CWinThread::CWinThread()
    : m_pMainWnd(nullptr), m_pActiveWnd(nullptr), m_bAutoDelete(TRUE), m_hThread(nullptr), m_nThreadID(0),
      m_msgCur{}, m_pfnThreadProc(nullptr), m_pThreadParams(nullptr), m_nDisablePumpCount(0),
      m_ptCursorLast{-1, -1}, m_nMsgLast(0)
{
}

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam) : CWinThread()
{
    m_pfnThreadProc = pfnThreadProc;
    m_pThreadParams = pParam;
}

CWinThread::~CWinThread()
{
    if (m_hThread)
        ::CloseHandle(m_hThread);
    m_hThread = nullptr;
    auto& ts = CurrentThreadState();
    // The pointer is cleared only if it names this object, since the destructor may run on another
    // thread with an object of its own.
    if (ts.pThread == this)
        ts.pThread = nullptr;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (m_hThread)
        return FALSE;  // already started
    DWORD id = 0;
    // Only the suspend flag is passed on; other creation flags are dropped.
    HANDLE h = ::CreateThread(lpSecurityAttrs, nStackSize, &ThreadEntry, this, dwCreateFlags & CREATE_SUSPENDED, &id);
    if (!h)
        return FALSE;
    m_hThread = h;
    m_nThreadID = id;
    return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_hThread); }
int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
BOOL CWinThread::SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostThreadMessageW(m_nThreadID, message, wParam, lParam);
}

CWnd* CWinThread::GetMainWnd()
{
    // The active window takes precedence over the thread's own main window.
    if (m_pActiveWnd)
        return m_pActiveWnd;
    if (m_pMainWnd)
        return m_pMainWnd;
    // A worker thread without a window of its own answers with the application's main window.
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp != this)
        return pApp->m_pMainWnd;
    return nullptr;
}

// Without a thread procedure, a class must override this and return TRUE, or RunThread skips the
// message loop and ends at once.
BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance()
{
    // After WM_QUIT, wParam holds the code given to PostQuitMessage.
    return static_cast<int>(m_msgCur.wParam);
}

UINT CWinThread::RunThread()
{
    auto& ts = CurrentThreadState();
    ts.pThread = this;
    UINT nResult = 0;
    BOOL bDelete = m_bAutoDelete;
    try {
        if (m_pfnThreadProc) {
            nResult = m_pfnThreadProc(m_pThreadParams);
        } else if (InitInstance()) {
            nResult = static_cast<UINT>(Run());
        } else {
            if (m_pMainWnd)
                m_pMainWnd->DestroyWindow();
            nResult = static_cast<UINT>(ExitInstance());
        }
        // Read again because the code that just ran may have changed the flag.
        bDelete = m_bAutoDelete;
    } catch (const ThreadExit& exit) {
        nResult = exit.nExitCode;
        bDelete = exit.bDelete && m_bAutoDelete;
    }
    // Temporary wrappers and the thread pointer are cleared while the object still exists. The
    // result is kept in a local because Delete may end this object.
    ts.ReleaseTemps();
    ts.pThread = nullptr;
    if (bDelete)
        Delete();
    return nResult;
}

void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    if (!pMsg)
        return FALSE;
    CWnd* pMainWnd = GetMainWnd();
    HWND hMain = pMainWnd ? zp::afx::HwndOf(pMainWnd) : nullptr;
    // Windows get their chance to take the message from the target upwards; TRUE means it was
    // consumed and must not be dispatched.
    if (CWnd::WalkPreTranslateTree(hMain, pMsg))
        return TRUE;
    // A message for a window outside the main window still gets the main window's look.
    if (hMain && pMsg->hwnd != hMain && !::IsChild(hMain, pMsg->hwnd) && pMainWnd->PreTranslateMessage(pMsg))
        return TRUE;
    return FALSE;
}

BOOL CWinThread::PumpMessage()
{
    BOOL got = ::GetMessageW(&m_msgCur, nullptr, 0, 0);
    if (got == 0 || got == -1)
        return FALSE;  // WM_QUIT, or a queue that cannot be read
    // WM_KICKIDLE only wakes the loop, so it is not dispatched. TRUE means the loop goes on, even
    // if the message was consumed.
    if (m_msgCur.message != WM_KICKIDLE && !PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageW(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    if (!pMsg)
        return FALSE;
    // A mouse move that did not move, a paint and the caret blink do not end idle time.
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        // Position and message kind must both match the last move; otherwise the new values are
        // remembered and idle work may start again.
        if (m_ptCursorLast.x == pMsg->pt.x && m_ptCursorLast.y == pMsg->pt.y && pMsg->message == m_nMsgLast)
            return FALSE;
        m_ptCursorLast = pMsg->pt;
        m_nMsgLast = pMsg->message;
        return TRUE;
    }
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;
}

BOOL CWinThread::OnIdle(LONG lCount)
{
    if (lCount >= 0) {
        // Temporary wrappers handed out by FromHandle live until the thread is idle.
        CurrentThreadState().ReleaseTemps();
    }
    // Asks for one more call after count 0 and stops after count 1.
    return lCount < 1;
}

int CWinThread::Run()
{
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    for (;;) {
        // Idle work runs only while the queue is empty. With the base OnIdle, counts 0 and 1 are
        // passed, then bIdle turns FALSE and PumpMessage waits for the next message.
        while (bIdle && !::PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(lIdleCount++))
                bIdle = FALSE;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            // This check must come before the peek below, which overwrites m_msgCur.
            if (IsIdleMessage(&m_msgCur)) {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
    }
}

CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                                  DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (!pfnThreadProc)
        return nullptr;
    auto pThread = std::make_unique<CWinThread>(pfnThreadProc, pParam);
    // The thread is created suspended in every case, so its handle, id and priority are set before
    // it can run, finish and delete the object. On failure the unique_ptr frees the object.
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs))
        return nullptr;
    pThread->SetThreadPriority(nPriority);
    CWinThread* p = pThread.release();  // from here the thread owns it (m_bAutoDelete)
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        p->ResumeThread();
    // Once the thread runs, this pointer may dangle as soon as the thread ends. A caller that
    // needs it longer should pass CREATE_SUSPENDED, clear m_bAutoDelete and then resume.
    return p;
}

CWinThread* AFXAPI AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread)))
        return nullptr;
    std::unique_ptr<CObject> obj(pThreadClass->CreateObject());
    // Also catches a null from CreateObject, as the cast of a null pointer is null.
    auto* raw = dynamic_cast<CWinThread*>(obj.get());
    if (!raw)
        return nullptr;
    if (!raw->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs))
        return nullptr;
    // Ownership is given up before the thread can resume, or both sides could delete the object.
    obj.release();
    raw->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        raw->ResumeThread();
    return raw;
}

// Ends the calling thread by an exception that RunThread catches, so destructors on the stack run.
// A catch-all handler in between must rethrow it, or the thread carries on.
void AFXAPI AfxEndThread(UINT nExitCode, BOOL bDelete)
{
    if (CurrentThreadState().pThread)
        throw ThreadExit{nExitCode, bDelete};
    // A thread the class library did not start has no frame to return to.
    ::pthread_exit(reinterpret_cast<void*>(static_cast<std::uintptr_t>(nExitCode)));
}
