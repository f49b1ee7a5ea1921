// The media player's ringtone path: opening a ringtone through the engine, and the engine's events.
#include "MPPlayWnd.h"

#include "EmuLibrary.h"

int CMPPlayWnd::OpenRingtone(CString strPath)
{
    if (!m_bEmuLoaded) {
        g_EmuLibrary.Load(u"M5_EmuMapi30.dll");
        m_bEmuLoaded = TRUE;
    }

    m_mmfPlayer.GetEmuInfo(0);
    m_mmfPlayer.SetEmuMode(0);
    if (!m_mmfPlayer.InitDevice(48000, 1, 0x81, this)) {
        AfxMessageBox(u"Error : Can not initialize device.", MB_OK);
        return 0;
    }

    if (m_mmfPlayer.Load(FALSE, TRUE, TRUE, &strPath) != 0) {
        // The player's later calls take the DirectShow branch, which finds no graph.
        m_dwErrorCode = 2;
        m_bRingtone = FALSE;
        return 1;
    }

    m_llDuration = static_cast<LONGLONG>(m_mmfPlayer.GetLength()) * 10000;
    m_mmfPlayer.SetKey(0);
    return 0;
}

LRESULT CMPPlayWnd::OnMmfEvent(WPARAM /*wParam*/, LPARAM lParam)
{
    m_mmfPlayer.OnEvent(static_cast<int>(lParam));
    // Event 2: the ringtone played to its end. The player stops there, so that it reports not
    // playing and the next play starts from the beginning; the control window's last report is
    // the length.
    if (lParam == 2 && m_bRingtone && m_FilterState == State_Running && m_mmfPlayer.m_nState == MMF_STATE_PLAYING) {
        EndTickTimer();
        m_mmfPlayer.Stop();
        m_FilterState = State_Stopped;
        m_llLastPos.store(m_llDuration);
        CWnd* pControl = m_pControlWnd;
        if (pControl && pControl->GetSafeHwnd()) {
            m_hReportWnd.store(pControl->GetSafeHwnd());
            ::PostMessageW(pControl->GetSafeHwnd(), UM_GRAPH_NOTIFY, 1, reinterpret_cast<LPARAM>(&m_llLastPos));
        }
    }
    return 0;
}
