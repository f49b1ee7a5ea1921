// Per-thread state and the process-wide permanent handle maps.
#include "ThreadState.h"

namespace zp::afx {

ThreadState::~ThreadState() { ReleaseTemps(); }

void ThreadState::ReleaseTemps()
{
    tempWnds.Release([](CWnd& w) { w.m_hWnd = nullptr; });
    tempDCs.Release([](CDC& dc) { dc.m_hDC = dc.m_hAttribDC = nullptr; });
    tempGdi.Release([](CGdiObject& o) { o.m_hObject = nullptr; });
}

ThreadState& CurrentThreadState()
{
    thread_local ThreadState state;
    return state;
}

// The maps are never destroyed: windows may still be torn down while the process ends.
PermanentMap<HWND, CWnd>& PermanentWnds()
{
    static auto* map = new PermanentMap<HWND, CWnd>;
    return *map;
}

PermanentMap<HDC, CDC>& PermanentDCs()
{
    static auto* map = new PermanentMap<HDC, CDC>;
    return *map;
}

PermanentMap<HGDIOBJ, CGdiObject>& PermanentGdi()
{
    static auto* map = new PermanentMap<HGDIOBJ, CGdiObject>;
    return *map;
}

}  // namespace zp::afx
