// CWinApp: the one application object, its start (AfxWinMain), resources and message boxes.
#include "afxwin.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "ModuleState.h"
#include "ThreadState.h"

using zp::afx::CurrentThreadState;

// Registers the single application object and drives the program from start to exit. The CWinApp
// constructor records the object and its thread, so one must exist before AfxWinMain runs.
// AfxWinMain then fills in the object through AfxWinInit, calls InitApplication and InitInstance,
// runs the message loop and finally releases the temporary wrappers. The free functions find the
// application through the same global pointer, or the current thread through its ThreadState.
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

std::atomic<CWinApp*> g_pApp{nullptr};
// Lets AfxGetThread recognise the application's own thread when that thread's state holds no
// thread pointer.
std::atomic<DWORD> g_appThreadId{0};

}  // namespace

CWinApp::CWinApp(LPCWSTR lpszAppName)
    : m_hInstance(nullptr), m_lpCmdLine(nullptr), m_nCmdShow(SW_SHOWNORMAL), m_pszAppName(nullptr),
      m_pszExeName(nullptr), m_pszProfileName(nullptr), m_pszRegistryKey(nullptr)
{
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        // The pointer refers to the text inside m_strAppName, so the two must be changed together.
        m_pszAppName = m_strAppName;
    }
    // The application object runs on the thread that makes it (the program's first thread).
    m_bAutoDelete = FALSE;
    m_nThreadID = ::GetCurrentThreadId();
    CWinApp* expected = nullptr;
    // Only the first application object is registered; a later one leaves the global pointer and
    // the thread state alone.
    if (g_pApp.compare_exchange_strong(expected, this)) {
        g_appThreadId = m_nThreadID;
        CurrentThreadState().pThread = this;
    }
}

CWinApp::~CWinApp()
{
    // A failed exchange overwrites its expected value, so a local copy of this is passed. Only the
    // registered object clears the globals.
    CWinApp* self = this;
    if (g_pApp.compare_exchange_strong(self, nullptr))
        g_appThreadId = 0;
    auto& ts = CurrentThreadState();
    if (ts.pThread == this)
        ts.pThread = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }
int CWinApp::Run() { return CWinThread::Run(); }

HCURSOR CWinApp::LoadCursor(LPCWSTR lpszResourceName) const
{
    return ::LoadCursorW(AfxFindResourceHandle(lpszResourceName, RT_GROUP_CURSOR), lpszResourceName);
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const { return LoadCursor(MAKEINTRESOURCEW(nIDResource)); }
// A null module selects the system's predefined cursors.
HCURSOR CWinApp::LoadStandardCursor(LPCWSTR lpszCursorName) const { return ::LoadCursorW(nullptr, lpszCursorName); }

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    LPCWSTR name = MAKEINTRESOURCEW(nIDResource);
    return ::LoadIconW(AfxFindResourceHandle(name, RT_GROUP_ICON), name);
}

CWinApp* AFXAPI AfxGetApp() { return g_pApp.load(); }

CWinThread* AFXAPI AfxGetThread()
{
    if (CWinThread* p = CurrentThreadState().pThread)
        return p;
    CWinApp* pApp = g_pApp.load();
    // Other threads get null here and not the application, whose message queue is not theirs.
    if (pApp && g_appThreadId.load() == ::GetCurrentThreadId())
        return pApp;
    return nullptr;
}

CWnd* AFXAPI AfxGetMainWnd()
{
    CWinThread* pThread = AfxGetThread();
    // A known thread's answer is final, even if null; the application's window is the fallback for
    // threads the library does not know.
    if (pThread)
        return pThread->GetMainWnd();
    CWinApp* pApp = g_pApp.load();
    return pApp ? pApp->m_pMainWnd : nullptr;
}

LPCWSTR AFXAPI AfxGetAppName()
{
    CWinApp* pApp = g_pApp.load();
    if (pApp && pApp->m_pszAppName)
        return pApp->m_pszAppName;
    if (pApp && pApp->m_pszExeName)
        return pApp->m_pszExeName;
    return u"";
}

BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nCmdShow)
{
    auto& ms = zp::afx::ModuleState::Get();
    if (hInstance)
        ms.SetInstanceHandle(hInstance);
    CWinApp* pApp = g_pApp.load();
    // Having no application object is not an error here; AfxWinMain checks for that itself.
    if (!pApp)
        return TRUE;
    pApp->m_hInstance = ms.InstanceHandle();
    pApp->m_strCmdLine = lpCmdLine;
    // m_lpCmdLine points into the object's own copy, so it stays valid after the caller's buffer
    // is gone.
    pApp->m_lpCmdLine = pApp->m_strCmdLine.GetBuffer();
    pApp->m_nCmdShow = nCmdShow;
    // The program's file name without folder or extension names the application by default.
    WCHAR path[MAX_PATH] = {};
    if (::GetModuleFileNameW(nullptr, path, MAX_PATH)) {
        CString exe(path);
        // Both separators are accepted. For C:\Tools\edit.exe the last one is at 8, leaving
        // edit.exe, and the dot at 4 leaves edit. With no separator the result is -1, and Mid(0)
        // keeps the whole name.
        int slash = std::max(exe.ReverseFind(u'/'), exe.ReverseFind(u'\\'));
        exe = exe.Mid(slash + 1);
        int dot = exe.ReverseFind(u'.');
        // A dot in first place is part of the name and not the start of an extension.
        if (dot > 0)
            exe = exe.Left(dot);
        pApp->m_strExeName = exe;
        pApp->m_pszExeName = pApp->m_strExeName;
        // A name given to the constructor wins over the file name.
        if (!pApp->m_pszAppName) {
            pApp->m_strAppName = exe;
            pApp->m_pszAppName = pApp->m_strAppName;
        }
    }
    return TRUE;
}

void AFXAPI AfxWinTerm() { CurrentThreadState().ReleaseTemps(); }

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp || !AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow))
        return -1;
    int nReturnCode = -1;
    if (!pApp->InitApplication()) {
        AfxWinTerm();
        return -1;
    }
    if (!pApp->InitInstance()) {
        // After a failed start, a window that was already made is destroyed before ExitInstance
        // supplies the exit code. On the normal path the base Run calls ExitInstance itself.
        if (pApp->m_pMainWnd)
            pApp->m_pMainWnd->DestroyWindow();
        nReturnCode = pApp->ExitInstance();
    } else {
        nReturnCode = pApp->Run();
    }
    AfxWinTerm();
    return nReturnCode;
}

// Rebuilds one command line from the separate arguments, leaving out the program name and quoting
// those that contain a space: a and b c become a "b c".
int AFXAPI AfxWinMain(int argc, char** argv)
{
    CString cmdLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            cmdLine += u' ';
        CString arg(argv[i]);
        if (arg.Find(u' ') >= 0)
            cmdLine += u'"' + arg + u'"';
        else
            cmdLine += arg;
    }
    // cmdLine outlives this call, and AfxWinInit takes its own copy of the text.
    return AfxWinMain(nullptr, nullptr, cmdLine.GetBuffer(), SW_SHOWNORMAL);
}

int AFXAPI AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT)
{
    CWnd* pOwner = CWnd::GetSafeOwner_(nullptr);
    return ::MessageBoxW(pOwner ? pOwner->m_hWnd : nullptr, lpszText ? lpszText : u"", AfxGetAppName(), nType);
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    if (!text.LoadString(nIDPrompt))
        text.Format(u"%u", nIDPrompt);  // a missing string still shows which prompt was meant
    return AfxMessageBox(text, nType, nIDHelp);
}
