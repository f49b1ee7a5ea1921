// What the streaming thread and the user-interface thread share about a visualization window:
// which windows exist, each window's m_pPlayer and m_hDrawThread, and the sample bytes of its next
// frame. All of it is read and written under one lock, held only for a copy and a thread start.
#pragma once

#include <afxwin.h>

class CVsualizationWnd;

namespace visual {

// Holds a critical section for its scope.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CRITICAL_SECTION* pcs) : m_pcs(pcs) { EnterCriticalSection(m_pcs); }
    ~CCriticalSectionLock() { LeaveCriticalSection(m_pcs); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION* m_pcs;
};

// The hand-over lock.
CRITICAL_SECTION* HandoverLock();
// Windows that exist, so that a call for a window already deleted does nothing (call under the lock).
void AddLiveWindow(CVsualizationWnd* pWnd);
void RemoveLiveWindow(CVsualizationWnd* pWnd);
bool IsLiveWindow(const CVsualizationWnd* pWnd);

}  // namespace visual
