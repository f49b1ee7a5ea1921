// What the class library keeps per thread: the running CWinThread, the window being created, the
// message being handled (for Default) and the temporary handle wrappers.
#pragma once

#include "afxwin.h"
#include "HandleMap.h"

namespace zp::afx {

struct ThreadState {
    ThreadState() = default;
    ~ThreadState();
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    CWinThread* pThread = nullptr;
    CWnd* pWndInit = nullptr;       // the CWnd whose window CreateEx is creating now
    CWnd* pWndCreating = nullptr;   // the CWnd inside CreateEx, until it returns
    bool bCreateDestroyed = false;  // that object's window ended (and the object may be gone)
    MSG lastSentMsg{};              // the message WindowProc is handling now
    TempMap<HWND, CWnd> tempWnds;
    TempMap<HDC, CDC> tempDCs;
    TempMap<std::pair<HGDIOBJ, CRuntimeClass*>, CGdiObject> tempGdi;

    void ReleaseTemps();
};

ThreadState& CurrentThreadState();

PermanentMap<HWND, CWnd>& PermanentWnds();
PermanentMap<HDC, CDC>& PermanentDCs();
PermanentMap<HGDIOBJ, CGdiObject>& PermanentGdi();

}  // namespace zp::afx
