// The sample callback: on the streaming thread, every second sample's bytes go to the window and
// start one drawing thread, unless the window's previous frame is still drawing.
#include <strmif.h>

#include <algorithm>
#include <vector>

#include "SampleHandover.h"
#include "SpectrumLayout.h"
#include "VsualizationWnd.h"

short g_nSampleCall = 0;

namespace visual {
namespace {

struct Handover {
    Handover() { InitializeCriticalSection(&cs); }
    CRITICAL_SECTION cs;
    std::vector<CVsualizationWnd*> live;
};

// Made on first use and kept for the life of the process: windows may be created and destroyed
// during static construction and destruction.
Handover& TheHandover()
{
    static Handover* pHandover = new Handover;
    return *pHandover;
}

}  // namespace

CRITICAL_SECTION* HandoverLock() { return &TheHandover().cs; }

void AddLiveWindow(CVsualizationWnd* pWnd) { TheHandover().live.push_back(pWnd); }

void RemoveLiveWindow(CVsualizationWnd* pWnd)
{
    auto& live = TheHandover().live;
    live.erase(std::remove(live.begin(), live.end(), pWnd), live.end());
}

bool IsLiveWindow(const CVsualizationWnd* pWnd)
{
    const auto& live = TheHandover().live;
    return std::find(live.begin(), live.end(), pWnd) != live.end();
}

}  // namespace visual

int VisualSampleCallback(IMediaSample* pSample, DWORD, DWORD, void* pContext)
{
    auto* pWnd = static_cast<CVsualizationWnd*>(pContext);
    visual::CCriticalSectionLock lock(visual::HandoverLock());
    // Checked under the lock that Stop takes: once Stop has cleared m_bRunning no frame starts.
    if (!pWnd || !visual::IsLiveWindow(pWnd) || !pWnd->m_bRunning || !pWnd->m_pPlayer)
        return 0;

    g_nSampleCall = static_cast<short>(g_nSampleCall + 1);
    if (g_nSampleCall & 1)
        return 0;

    if (!pSample)
        return 0;
    const long nLength = pSample->GetActualDataLength();
    BYTE* pData = nullptr;
    if (nLength <= 0 || FAILED(pSample->GetPointer(&pData)) || !pData)
        return 0;

    // The previous frame reads m_cLeft and m_cRight: while it runs, this sample is dropped, which
    // also keeps one drawing thread per window at the most.
    if (pWnd->m_hDrawThread) {
        if (WaitForSingleObject(pWnd->m_hDrawThread, 0) != WAIT_OBJECT_0)
            return 0;
        CloseHandle(pWnd->m_hDrawThread);
        pWnd->m_hDrawThread = nullptr;
    }

    // The high-order bytes of the left and right sample of every eighth 16-bit stereo frame;
    // entries past a short sample keep the values of an earlier one.
    const int nCount = g_nSampleCounts[VisualSampleIndex(pWnd->m_nSampleIndex)];
    for (int i = 0; i < nCount && 32L * i + 3 < nLength; ++i) {
        pWnd->m_cLeft[i] = static_cast<signed char>(pData[32 * i + 1]);
        pWnd->m_cRight[i] = static_cast<signed char>(pData[32 * i + 3]);
    }
    pWnd->m_nFrameSamples = nCount;
    pWnd->m_hDrawThread = CreateThread(nullptr, 0, &CVsualizationWnd::DrawThreadGraph, pWnd, 0, nullptr);
    return 0;
}
