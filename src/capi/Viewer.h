// One viewer of the C interface: its thread, its event queue and the calls carried to the thread.
#pragma once

#include <afxwin.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "zorbel_viewer.h"

class CViewerFrame;

class CViewer {
public:
    CViewer();
    ~CViewer();

    // Starts the thread and makes the windows there; a zorbel_error code.
    int Start(unsigned long nativeParent);
    // Ends the thread after closing the windows; returns when it has ended.
    void Shutdown();

    // Runs fn on the viewer's thread (at once when called there) and returns its result;
    // ZORBEL_ERROR_INVALID_VIEWER once the viewer is shutting down.
    int Call(const std::function<int()>& fn);

    void PushEvent(const zorbel_event& ev);
    int WaitEvent(int timeoutMs, zorbel_event& out);
    void SetWakeup(void (*callback)(void*), void* userData);

    // Runs the calls waiting for the thread (on the thread).
    void RunCalls();
    bool OnViewerThread() const;

    // Viewer thread only.
    CViewerFrame* m_pFrame = nullptr;
    int m_nMediaType = 0;         // the type the open file was opened as (0: nothing open)
    bool m_bAnimating = false;    // an animated picture plays
    std::atomic<LONGLONG> m_llPosition{0};

private:
    static UINT AFX_CDECL ThreadMain(LPVOID pParam);
    int CreateWindows();
    void DestroyWindows();
    void Loop();

    unsigned long m_nativeParent = 0;
    CWinThread* m_pThread = nullptr;
    std::atomic<DWORD> m_threadId{0};

    std::mutex m_startMutex;
    std::condition_variable m_startCv;
    bool m_bStarted = false;
    int m_nStartResult = ZORBEL_OK;

    struct PendingCall {
        std::function<int()> fn;
        int result = ZORBEL_ERROR_INVALID_VIEWER;
        bool done = false;
    };
    std::mutex m_callMutex;
    std::condition_variable m_callCv;
    std::deque<std::shared_ptr<PendingCall>> m_calls;
    std::atomic<bool> m_bClosing{false};
    HWND m_hFrame = nullptr;

    std::mutex m_eventMutex;
    std::condition_variable m_eventCv;
    std::deque<zorbel_event> m_events;

    std::mutex m_wakeMutex;  // held while the callback runs, so a replaced one is never called after
    void (*m_pfnWakeup)(void*) = nullptr;
    void* m_pWakeupData = nullptr;
};
