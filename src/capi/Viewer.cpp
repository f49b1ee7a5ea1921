// The viewer's thread: COM, the frame and the host window, and the platform's message pump.
#include "Viewer.h"

#include <objbase.h>
#include <zp/DisplayBackend.h>
#include <zp/Settings.h>
#include <zpnative.h>

#include "ViewerFrame.h"

namespace {

// The queue keeps this many events at most; the oldest go first when the host reads none.
constexpr size_t kMaxEvents = 1024;

}  // namespace

CViewer::CViewer() = default;

CViewer::~CViewer() { Shutdown(); }

bool CViewer::OnViewerThread() const { return m_threadId.load() == ::GetCurrentThreadId(); }

int CViewer::Start(unsigned long nativeParent)
{
    m_nativeParent = nativeParent;
    m_pThread = new CWinThread(&CViewer::ThreadMain, this);
    m_pThread->m_bAutoDelete = FALSE;  // joined and deleted by Shutdown
    if (!m_pThread->CreateThread()) {
        delete m_pThread;
        m_pThread = nullptr;
        return ZORBEL_ERROR_NO_MEMORY;
    }
    std::unique_lock lock(m_startMutex);
    m_startCv.wait(lock, [this] { return m_bStarted; });
    if (m_nStartResult != ZORBEL_OK) {
        lock.unlock();
        Shutdown();
    }
    return m_nStartResult;
}

UINT AFX_CDECL CViewer::ThreadMain(LPVOID pParam)
{
    auto* self = static_cast<CViewer*>(pParam);
    self->m_threadId = ::GetCurrentThreadId();
    ::CoInitialize(nullptr);
    const int result = self->CreateWindows();
    {
        std::lock_guard lock(self->m_startMutex);
        self->m_nStartResult = result;
        self->m_bStarted = true;
    }
    self->m_startCv.notify_all();
    if (result == ZORBEL_OK)
        self->Loop();
    self->DestroyWindows();
    ::CoUninitialize();
    return 0;
}

int CViewer::CreateWindows()
{
    // The viewer's windows are shown by the native embedder or by nobody: a process that has no
    // display backend yet needs no SDL display of its own (ZP_DISPLAY still decides when set).
    if (!zp::win::GetDisplayBackend())
        zp::settings::SetDefaultDisplay("headless");
    auto pFrame = std::make_unique<CViewerFrame>(this);
    const DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN |
                        (m_nativeParent == ZP_NATIVE_TOPLEVEL ? WS_CAPTION | WS_SYSMENU | WS_THICKFRAME : 0);
    HWND hFrame = ::ZpCreateWindowInNativeW(0, AfxRegisterWndClass(0), u"ZorbelPlayerViewer", style, m_nativeParent,
                                            nullptr, AfxGetInstanceHandle(), nullptr);
    if (!hFrame) {
        const DWORD error = ::GetLastError();
        return error == ERROR_INVALID_WINDOW_HANDLE || error == ERROR_DEVICE_NOT_AVAILABLE ? ZORBEL_ERROR_DISPLAY
                                                                                           : ZORBEL_ERROR_INTERNAL;
    }
    if (!pFrame->SubclassWindow(hFrame)) {
        ::DestroyWindow(hFrame);
        return ZORBEL_ERROR_INTERNAL;
    }
    pFrame->m_bTopLevel = m_nativeParent == ZP_NATIVE_TOPLEVEL;
    CRect rc;
    pFrame->GetClientRect(&rc);
    // The frame is the host window's parent and the application's main window of this thread:
    // the host sends its input notifications to the one and its caption drag to the other.
    if (!pFrame->m_host.Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rc, pFrame.get(), 1)) {
        pFrame->DestroyWindow();
        return ZORBEL_ERROR_INTERNAL;
    }
    AfxGetThread()->m_pMainWnd = pFrame.get();
    pFrame->m_host.SetFocus();
    {
        std::lock_guard lock(m_callMutex);
        m_hFrame = hFrame;
    }
    m_pFrame = pFrame.release();
    return ZORBEL_OK;
}

void CViewer::DestroyWindows()
{
    {
        std::lock_guard lock(m_callMutex);
        m_bClosing = true;
        m_hFrame = nullptr;
    }
    RunCalls();  // calls that came while closing get ZORBEL_ERROR_INVALID_VIEWER
    if (!m_pFrame)
        return;
    m_pFrame->m_host.MediaStop();
    if (CWinThread* pThread = AfxGetThread())
        pThread->m_pMainWnd = nullptr;
    m_pFrame->DestroyWindow();
    delete m_pFrame;  // its host deletes the players, which end their threads
    m_pFrame = nullptr;
}

void CViewer::Loop()
{
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd && (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)) {
            zorbel_event ev{};
            ev.id = ZORBEL_EVENT_KEY;
            ev.key = static_cast<int>(msg.wParam);
            ev.key_down = msg.message == WM_KEYDOWN;
            PushEvent(ev);
        }
        // The host window looks at the messages of its children before they go to them.
        if (CWnd::WalkPreTranslateTree(m_pFrame->GetSafeHwnd(), &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

int CViewer::Call(const std::function<int()>& fn)
{
    if (OnViewerThread())
        return m_pFrame ? fn() : ZORBEL_ERROR_INVALID_VIEWER;
    auto call = std::make_shared<PendingCall>();
    call->fn = fn;
    HWND hFrame = nullptr;
    {
        std::lock_guard lock(m_callMutex);
        if (m_bClosing || !m_hFrame)
            return ZORBEL_ERROR_INVALID_VIEWER;
        m_calls.push_back(call);
        hFrame = m_hFrame;
    }
    // Posted to the frame, so that the call also runs inside a modal loop of the thread.
    ::PostMessageW(hFrame, UM_VIEWER_CALL, 0, 0);
    std::unique_lock lock(m_callMutex);
    m_callCv.wait(lock, [&] { return call->done; });
    return call->result;
}

void CViewer::RunCalls()
{
    for (;;) {
        std::shared_ptr<PendingCall> call;
        bool closing = false;
        {
            std::lock_guard lock(m_callMutex);
            if (m_calls.empty())
                return;
            call = m_calls.front();
            m_calls.pop_front();
            closing = m_bClosing;
        }
        const int result = closing || !m_pFrame ? ZORBEL_ERROR_INVALID_VIEWER : call->fn();
        {
            std::lock_guard lock(m_callMutex);
            call->result = result;
            call->done = true;
        }
        m_callCv.notify_all();
    }
}

void CViewer::Shutdown()
{
    if (!m_pThread)
        return;
    {
        std::lock_guard lock(m_callMutex);
        if (m_hFrame)
            ::PostMessageW(m_hFrame, WM_QUIT, 0, 0);
        m_bClosing = true;
    }
    {
        // A waiting reader returns at once.
        std::lock_guard lock(m_eventMutex);
        m_events.clear();
    }
    m_eventCv.notify_all();
    {
        std::lock_guard lock(m_wakeMutex);
        m_pfnWakeup = nullptr;
        m_pWakeupData = nullptr;
    }
    // Closing while the thread had not yet started its pump: the quit waits in its queue.
    if (m_threadId)
        ::PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    ::WaitForSingleObject(m_pThread->m_hThread, INFINITE);
    delete m_pThread;
    m_pThread = nullptr;
}

void CViewer::PushEvent(const zorbel_event& ev)
{
    {
        std::lock_guard lock(m_eventMutex);
        if (m_bClosing)
            return;
        // Only the latest position matters to a host that reads late.
        if (ev.id == ZORBEL_EVENT_POSITION && !m_events.empty() && m_events.back().id == ZORBEL_EVENT_POSITION)
            m_events.back() = ev;
        else
            m_events.push_back(ev);
        while (m_events.size() > kMaxEvents)
            m_events.pop_front();
    }
    m_eventCv.notify_all();
    std::lock_guard lock(m_wakeMutex);
    if (m_pfnWakeup)
        m_pfnWakeup(m_pWakeupData);
}

int CViewer::WaitEvent(int timeoutMs, zorbel_event& out)
{
    out = zorbel_event{};
    std::unique_lock lock(m_eventMutex);
    auto ready = [this] { return !m_events.empty() || m_bClosing; };
    if (timeoutMs < 0)
        m_eventCv.wait(lock, ready);
    else
        m_eventCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    if (m_bClosing)
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (m_events.empty())
        return ZORBEL_OK;  // ZORBEL_EVENT_NONE
    out = m_events.front();
    m_events.pop_front();
    return ZORBEL_OK;
}

void CViewer::SetWakeup(void (*callback)(void*), void* userData)
{
    // From the callback itself (not allowed, but not a deadlock): the lock is already held there.
    std::unique_lock lock(m_wakeMutex, std::defer_lock);
    if (!OnViewerThread())
        lock.lock();
    m_pfnWakeup = callback;
    m_pWakeupData = userData;
}
