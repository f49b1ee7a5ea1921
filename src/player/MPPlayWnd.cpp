// CMPPlayWnd: opening, playing, stopping and position reports of the media player window.
#include "MPPlayWnd.h"
#include "ZorbelPlayWnd.h"  // ShowError is exported as declared there

#include <cstdint>
#include <string>
#include <vector>

#include <zp/RegularFile.h>
#include <zp/crt.h>

#include "Dump2Notepad.h"
#include "Graph.h"

std::atomic<int> g_bInTimerTick{0};
static_assert(std::atomic<LONGLONG>::is_always_lock_free && sizeof(std::atomic<LONGLONG>) == sizeof(LONGLONG),
              "the reported position is read through its address as a 64-bit atomic");

IMPLEMENT_DYNAMIC(CMPPlayWnd, CPlayWnd)

BEGIN_MESSAGE_MAP(CMPPlayWnd, CPlayWnd)
    ON_WM_PAINT()
    ON_MESSAGE(WM_MMF_EVENT, OnMmfEvent)
END_MESSAGE_MAP()

namespace {

constexpr long kSilence = -10000;

// The ringtone engine's level for a volume in hundredths of a decibel: 0..127, linear over the
// top 30 dB, computed in single precision as the engine's callers always have.
int RingtoneLevel(long lVolume, BOOL bMute) {
    if (bMute || lVolume == kSilence) return 0;
    const float k = 1.0f / 3000.0f;
    float f = static_cast<float>(lVolume + 3000) * k * 127.0f;
    int level = static_cast<int>(f);
    if (level > 127) level = 127;
    if (level < 0) level = 0;
    return level;
}

// A path split into drive, folder and name, then joined again with the subtitle extension. An
// empty result means the path could not be split faithfully into the fixed-size parts.
CString SubtitlePathFor(LPCWSTR pszPath) {
    WCHAR szDrive[4] = {};
    WCHAR szDir[256] = {};
    WCHAR szFname[256] = {};
    WCHAR szExt[256] = {};
    _wsplitpath(pszPath, szDrive, szDir, szFname, szExt);
    using Traits = std::char_traits<WCHAR>;
    const size_t parts = Traits::length(szDrive) + Traits::length(szDir) + Traits::length(szFname) +
                         Traits::length(szExt);
    if (parts != Traits::length(pszPath)) return CString();
    CString strSubtitle;
    strSubtitle = szDrive;
    strSubtitle += szDir;
    strSubtitle += szFname;
    strSubtitle += u".SMI";
    return strSubtitle;
}

// Only a regular file (or a symbolic link to one) is a subtitle: a FIFO of that name would block
// the reader for ever, and a device, a socket or a folder holds no subtitle document. The check
// never opens the file, so it never blocks.
bool IsSubtitleCandidate(const CString& strPath) { return zp::IsRegularFile(zp::NativePath(strPath)); }

// The subtitle file for a path "folder/name.SMI": that very file when it exists, else a file of the
// folder whose name matches it in any case ("name.smi", "NAME.Smi"), the first in name order when
// several do. File systems here tell case apart where the system this player comes from does not,
// and a subtitle saved as "movie.smi" beside "movie.mp4" is meant all the same. A folder of that
// name is no subtitle, nor a FIFO, device or socket. Returns the real path, or an empty string
// when there is none.
CString FindSubtitleFile(const CString& strWanted) {
    if (strWanted.IsEmpty()) return CString();
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW(strWanted, &fd);
    if (hFind != INVALID_HANDLE_VALUE) {
        FindClose(hFind);
        if (IsSubtitleCandidate(strWanted)) return strWanted;
    }
    const int nForward = strWanted.ReverseFind(u'/'), nBack = strWanted.ReverseFind(u'\\');
    const int nSlash = nForward > nBack ? nForward : nBack;
    const CString strFolder = nSlash >= 0 ? strWanted.Left(nSlash + 1) : CString();
    const CString strName = strWanted.Mid(nSlash + 1);
    hFind = FindFirstFileW(strFolder + u"*", &fd);
    if (hFind == INVALID_HANDLE_VALUE) return CString();
    CString strBest;
    do {
        if (lstrcmpiW(fd.cFileName, strName) != 0 || !IsSubtitleCandidate(strFolder + fd.cFileName)) continue;
        if (strBest.IsEmpty() || lstrcmpW(fd.cFileName, strBest) < 0) strBest = fd.cFileName;
    } while (FindNextFileW(hFind, &fd));
    FindClose(hFind);
    return strBest.IsEmpty() ? CString() : strFolder + strBest;
}

}  // namespace

CMPPlayWnd::CMPPlayWnd()
    : m_bEmuLoaded(FALSE),
      m_bUseVMR9(FALSE),
      m_clsidParamEq(GUID_NULL),
      m_pControlWnd(nullptr),
      m_bVideo(FALSE),
      m_bShowSubtitle(TRUE),
      m_bMusicCaption(FALSE),
      m_bCanSpeedUp(FALSE),
      m_dRate(1.0),
      m_llLastPos(-1),
      m_dwErrorCode(0),
      m_bRingtone(FALSE) {}

CMPPlayWnd::~CMPPlayWnd() {
    EndTickTimer();
    DropPostedReports();
    CPlayWnd::Cleannup();
    m_pControlWnd = nullptr;
    m_mmfPlayer.Stop();
    for (auto& band : m_pParamEq) band = nullptr;
}

void CMPPlayWnd::DropPostedReports() {
    // The handle, not the control window's object, which the host may already have freed; a
    // stale handle is refused by the window layer. Only this thread's queue can be searched, and
    // the reports' window is the host's, on this thread.
    const HWND hReports = m_hReportWnd.exchange(nullptr);
    if (!hReports || !::IsWindow(hReports) || ::GetWindowThreadProcessId(hReports, nullptr) != ::GetCurrentThreadId())
        return;
    std::vector<MSG> others;
    MSG msg;
    while (::PeekMessageW(&msg, hReports, UM_GRAPH_NOTIFY, UM_GRAPH_NOTIFY, PM_REMOVE))
        if (msg.wParam != 1 || msg.lParam != reinterpret_cast<LPARAM>(&m_llLastPos)) others.push_back(msg);
    for (const MSG& m : others) ::PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
}

int CMPPlayWnd::Open(CString strPath, int nOpenKind) {
    Stop();
    m_llLastPos = -1;
    m_dwErrorCode = 0;
    m_dRate = 1.0;
    CPlayWnd::Cleannup();
    if (nOpenKind == 1) {
        m_bVideo = TRUE;
        m_bRingtone = FALSE;
    } else if (nOpenKind == 3) {
        m_bRingtone = TRUE;
    } else {
        m_bRingtone = FALSE;
    }
    m_strFile = strPath;
    m_strSubtitleFile.Empty();
    m_pSubTitleFilter = nullptr;
    m_pSampleTap = nullptr;
    m_pVMRMixerControl = nullptr;
    m_pOverlayMixFilter = nullptr;
    m_pMixerPinConfig = nullptr;
    for (auto& band : m_pParamEq) band = nullptr;
    if (strPath.IsEmpty()) return 0;
    if (nOpenKind == 3) return OpenRingtone(strPath);
    return LoadGraph(strPath);
}

HRESULT CMPPlayWnd::LoadGraph(LPCWSTR pszPath) {
    CPlayWnd::Cleannup();
    m_bSmi = FALSE;
    m_dwErrorCode = 0;
    if (!pszPath) return E_POINTER;

    CGraph graph;
    graph.m_strFile = pszPath;
    CString strSubtitle = FindSubtitleFile(SubtitlePathFor(pszPath));
    BOOL bFound = strSubtitle.IsEmpty() ? FALSE : TRUE;
    if (!bFound) strSubtitle = SubtitlePathFor(pszPath);
    m_strSubtitleFile = bFound ? strSubtitle : CString();
    graph.m_strSubtitle = strSubtitle;
    graph.m_bSubtitle = bFound;
    m_bSmi = bFound;
    graph.m_nOption = 0;

    HRESULT hr = graph.Load();
    m_dwErrorCode = graph.m_dwError;
    if (FAILED(hr)) return hr;

    m_pGraph = graph.m_pBuilder;
    BuildRenderChain();

    hr = CPlayWnd::Initialize(m_pGraph);
    if (FAILED(hr)) return hr;

    if (m_pSeeking) {
        HRESULT r = m_pSeeking->SetRate(1.5);
        m_bCanSpeedUp = r == S_OK ? TRUE : FALSE;
        Dump2Notepad("m_pSeeking->SetRate(1.5) : %08X", static_cast<unsigned>(r));
        m_pSeeking->SetRate(1.0);
    }
    Dump2Notepad("!!------ 그래프 구성 완료 ------!!\n\n\n");

    CWnd* pParent = GetParent();
    if (pParent && pParent->GetSafeHwnd()) {
        zorbel_open_info info;
        info.value = 0;
        pParent->SendMessage(UM_GRAPH_NOTIFY, 2, reinterpret_cast<LPARAM>(&info));
    }
    return hr;
}

int CMPPlayWnd::BuildRenderChain() {
    if (m_bVideo) {
        if (m_bUseVMR9)
            BuildVideoChainVMR9(1);
        else
            BuildVideoChain(1);
        HandSubtitleToFilter();
    } else {
        BuildEQChain();
        InsertEQFilter();
    }
    return 0;
}

void CMPPlayWnd::StartTickTimer() {
    if (m_uTimerID != 0) EndTickTimer();
    m_uTimerID = timeSetEvent(100, m_uTimerRes, &CMPPlayWnd::TimerProc, reinterpret_cast<DWORD_PTR>(this),
                              TIME_PERIODIC);
}

void CMPPlayWnd::EndTickTimer() {
    if (m_uTimerID != 0) {
        timeKillEvent(m_uTimerID);
        m_uTimerID = 0;
    }
    for (int i = 0; i < 50 && g_bInTimerTick != 0; ++i) Sleep(10);
}

HRESULT CMPPlayWnd::Play() {
    if (m_bRingtone) {
        // Nothing loaded (the emulator could not be initialised): nothing plays, and the player
        // says so rather than reporting a silent play.
        if (m_mmfPlayer.m_nState == MMF_STATE_EMPTY) return E_UNEXPECTED;
        m_FilterState = State_Running;
        SetVolumn(m_lVolume);
        m_mmfPlayer.Start(FALSE);
        StartTickTimer();
        return 0;
    }
    if (!m_pMediaControl || !m_pSeeking) return E_UNEXPECTED;
    if (m_FilterState == 0) {
        LONGLONG llStart = 0, llStop = m_llDuration;
        m_pSeeking->SetPositions(&llStart, AM_SEEKING_AbsolutePositioning, &llStop,
                                 AM_SEEKING_AbsolutePositioning);
    }
    m_FilterState = State_Running;
    HRESULT hr = m_pSeeking->SetRate(m_dRate);
    if (FAILED(hr)) return hr;
    SetVolumn(m_lVolume);
    hr = m_pMediaControl->Run();
    if (FAILED(hr)) return hr;
    StartTickTimer();
    return hr;
}

HRESULT CMPPlayWnd::Stop() {
    if (m_bRingtone) {
        m_mmfPlayer.Stop();
        EndTickTimer();
        m_FilterState = State_Stopped;
        return 0;
    }
    if (!m_pMediaControl) return E_UNEXPECTED;
    if (m_FilterState == 0) return 0;
    HRESULT hr = m_pMediaControl->Pause();
    EndTickTimer();
    if (m_pSeeking) {
        LONGLONG llStart = 0, llStop = m_llDuration;
        hr = m_pSeeking->SetPositions(&llStart, AM_SEEKING_AbsolutePositioning, &llStop,
                                      AM_SEEKING_AbsolutePositioning);
        m_pSeeking->SetRate(1.0);
        // Reports still queued to the control window read this when they are dispatched: they
        // say where the stop left the medium, not where it played before.
        if (SUCCEEDED(hr)) m_llLastPos.store(llStart);
    }
    m_FilterState = State_Stopped;
    return hr;
}

int CMPPlayWnd::PlayPause() {
    if (m_FilterState == 0 || m_FilterState == 1) {
        Play();
    } else if (m_FilterState == 2) {
        if (m_bRingtone) {
            m_FilterState = State_Paused;
            m_mmfPlayer.Pause();
            if (m_uTimerID != 0) {
                timeKillEvent(m_uTimerID);
                m_uTimerID = 0;
            }
        } else {
            CPlayWnd::Pause();
        }
    }
    return 0;
}

HRESULT CMPPlayWnd::SetVolumn(long lVolume) {
    if (lVolume <= -3000) lVolume = kSilence;
    if (lVolume > 0) lVolume = 0;
    m_lVolume = lVolume;
    if (m_bRingtone) {
        m_mmfPlayer.SetVolume(RingtoneLevel(lVolume, m_bMute));
        return 0;
    }
    return CPlayWnd::SetVolumn(lVolume);
}

HRESULT CMPPlayWnd::SetMute(BOOL bMute) {
    if (m_bRingtone) m_mmfPlayer.SetVolume(RingtoneLevel(m_lVolume, bMute));
    return CPlayWnd::SetMute(bMute);
}

HRESULT CMPPlayWnd::SetCurrentPos(LONGLONG llPos) {
    if (m_bRingtone) {
        LONGLONG llMs = llPos / 10000;
        if (m_FilterState == 2) m_mmfPlayer.Pause();
        m_mmfPlayer.Seek(static_cast<long>(llMs));
        if (m_FilterState == 2) m_mmfPlayer.Start(FALSE);
        return 0;
    }
    return CPlayWnd::SetCurrentPos(llPos);
}

int CMPPlayWnd::SetSpeed(float fSpeed) {
    if (m_bRingtone) {
        int nTempo = 100;
        if (fSpeed > 1.0f) {
            nTempo = static_cast<int>((fSpeed - 1.0f) * 30.0f + 100.0f);
            if (nTempo > 130) nTempo = 130;
        } else if (fSpeed < 1.0f) {
            nTempo = static_cast<int>(100.0f - (1.0f - fSpeed) * 60.0f);
            if (nTempo < 70) nTempo = 70;
        }
        m_mmfPlayer.SetTempo(nTempo);
    } else if (m_pSeeking) {
        // Kept only when the graph takes it, so that a refused rate does not fail the next Play.
        if (SUCCEEDED(m_pSeeking->SetRate(fSpeed))) m_dRate = fSpeed;
    }
    return 0;
}

void CMPPlayWnd::SetControlWnd(CWnd* pWnd) { m_pControlWnd = pWnd; }

HRESULT CMPPlayWnd::SetSampleCallback(SampleCallback pfnCallback, void* pContext) {
    if (!m_pSampleTap) return E_FAIL;
    return m_pSampleTap->SetCallback(pfnCallback, pContext);
}

void CALLBACK CMPPlayWnd::TimerProc(UINT, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR) {
    auto* pThis = reinterpret_cast<CMPPlayWnd*>(dwUser);
    if (!pThis) return;
    g_bInTimerTick = 1;
    pThis->OnTimerTick();
    g_bInTimerTick = 0;
}

HRESULT CMPPlayWnd::OnTimerTick() {
    LONGLONG llPos = 0;
    HRESULT hr = 0;
    if (m_bRingtone) {
        long lMs = m_mmfPlayer.GetPosition();
        llPos = static_cast<LONGLONG>(lMs) * 10000;
    } else {
        CComPtr<IMediaSeeking> pSeeking = m_pSeeking;
        if (!pSeeking) return 0;
        hr = pSeeking->GetCurrentPosition(&llPos);
        if (FAILED(hr)) return hr;
    }
    if (llPos != m_llLastPos.load()) {
        m_llLastPos.store(llPos);
        CWnd* pControl = m_pControlWnd;
        if (pControl && pControl->GetSafeHwnd()) {
            m_hReportWnd.store(pControl->GetSafeHwnd());
            ::PostMessageW(pControl->GetSafeHwnd(), UM_GRAPH_NOTIFY, 1, reinterpret_cast<LPARAM>(&m_llLastPos));
        }
    }
    return hr;
}

void CMPPlayWnd::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (m_pVideoWindow && m_pBasicVideo) {
        // Around the video window (letterboxed, or moved by a new size or view mode) is black;
        // nothing else paints there, and what was shown before must not stay.
        LONG x = 0, y = 0, cx = 0, cy = 0;
        if (SUCCEEDED(m_pVideoWindow->GetWindowPosition(&x, &y, &cx, &cy)))
            dc.ExcludeClipRect(x, y, x + cx, y + cy);
        dc.FillSolidRect(&rc, RGB(0, 0, 0));
        m_pVideoWindow->NotifyOwnerMessage(reinterpret_cast<OAHWND>(m_hWnd), WM_PAINT, 0, 0);
    } else {
        dc.FillSolidRect(&rc, RGB(0, 0, 0));
    }
}

BOOL CMPPlayWnd::PreTranslateMessage(MSG* pMsg) {
    if (!pMsg) return FALSE;
    if (pMsg->message == WM_KEYDOWN) {
        if (pMsg->wParam == VK_ESCAPE) {
            CWnd* pParent = GetParent();
            if (pParent) pParent->SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
            return TRUE;
        }
        return FALSE;
    }
    if (pMsg->message == WM_SYSKEYDOWN) return FALSE;
    if (pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_LBUTTONUP) {
        CWnd* pParent = GetParent();
        if (pParent) pParent->SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
    }
    return CPlayWnd::PreTranslateMessage(pMsg);
}

void ShowError(long lResult) {
    // The code is a 32-bit HRESULT, as the system's long is.
    const HRESULT hr = static_cast<HRESULT>(static_cast<std::uint32_t>(lResult));
    if (hr >= 0) return;
    WCHAR szText[160] = {};
    if (AMGetErrorTextW(hr, szText, 160) == 0) wsprintfW(szText, u"Unknown Error: 0x%2x", hr);
    MessageBoxW(nullptr, szText, u"Error! ", MB_ICONERROR);
}
