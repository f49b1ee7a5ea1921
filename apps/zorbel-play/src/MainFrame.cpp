// The main window of zorbel-play.
#include "MainFrame.h"

#include <shellapi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

#include "Screenshot.h"
#include "Text.h"
#include "AudioCapture.h"

namespace {

constexpr UINT kPlayerID = 100;
constexpr UINT kBarID = 101;
constexpr UINT kMenuID = 102;
constexpr UINT_PTR kTimerPlayFor = 1;
constexpr UINT_PTR kTimerProgress = 2;
constexpr UINT_PTR kTimerStart = 3;

}  // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_DROPFILES()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(UM_GRAPH_NOTIFY, OnGraphNotify)
    ON_MESSAGE(UM_RBUTTON_NOTIFY, OnRButtonNotify)
    ON_MESSAGE(UM_MOUSE_RECT, OnMouseRect)
    ON_MESSAGE(WM_CTRL_SEEK, OnCtrlSeek)
    ON_MESSAGE(WM_CTRL_VOLUME, OnCtrlVolume)
    ON_MESSAGE(WM_NCLBUTTONDOWN, OnNcLButtonDownMessage)
END_MESSAGE_MAP()

CMainFrame::CMainFrame(const PlayOptions& options) : m_opt(options) { m_log.Enable(options.events); }

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
    if (!m_wndPlayer.Create(nullptr, u"Player", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, CRect(0, 0, 16, 16), this,
                            kPlayerID))
        return -1;
    if (!m_wndBar.Create(this, kBarID)) return -1;
    if (!m_wndMenu.Create(this, kMenuID)) return -1;
    m_wndPlayer.SetESCKeyMSGID(ID_CTRL_LEAVE_FULLSCREEN);
    DragAcceptFiles(TRUE);
    LayoutChildren();
    // Open once the message loop runs, so that the first paint and the open report reach us.
    SetTimer(kTimerStart, 1, nullptr);
    return 0;
}

void CMainFrame::OnDestroy() {
    KillTimer(kTimerPlayFor);
    KillTimer(kTimerProgress);
    m_wndPlayer.MediaStop();
    CFrameWnd::OnDestroy();
}

BOOL CMainFrame::OnEraseBkgnd(CDC*) { return TRUE; }

void CMainFrame::LayoutChildren() {
    if (!m_wndPlayer.GetSafeHwnd() || !m_wndBar.GetSafeHwnd()) return;
    CRect rc;
    GetClientRect(&rc);
    const int bar = CControlBar::Height();
    const bool bBar = !m_bFullScreen || m_bBarShown;
    if (m_bFullScreen) {
        // Full screen: the media takes the whole window and the bar shows over its bottom.
        m_wndPlayer.MoveWindow(0, 0, rc.Width(), rc.Height());
        m_wndBar.MoveWindow(0, rc.Height() - bar, rc.Width(), bar);
    } else {
        m_wndPlayer.MoveWindow(0, 0, rc.Width(), rc.Height() - bar > 1 ? rc.Height() - bar : 1);
        m_wndBar.MoveWindow(0, rc.Height() - bar, rc.Width(), bar);
    }
    if (bBar) {
        // Above the host, which covers the whole window in full screen.
        m_wndBar.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        m_wndBar.Invalidate(FALSE);
    } else {
        m_wndBar.ShowWindow(SW_HIDE);
    }
    m_wndPlayer.SetMouseEventRect(CRect(0, rc.Height() - bar, rc.Width(), rc.Height()));
}

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
    CFrameWnd::OnSize(nType, cx, cy);
    LayoutChildren();
}

void CMainFrame::Fail(const CString& strWhat, unsigned long ulCode, int nExitCode) {
    std::fprintf(stderr, "zorbel-play: %s (error code %lu)\n", Utf8(strWhat).c_str(), ulCode);
    Finish(nExitCode);
}

void CMainFrame::ReportOpenFailure(const CString& strMessage, unsigned long ulCode, int nExitCode, bool bFatal) {
    if (bFatal) {
        Fail(strMessage, ulCode, nExitCode);
        return;
    }
    // A file dropped or chosen later: the window stays, the bar and stderr say what went wrong.
    CString strCode;
    strCode.Format(u" (error code %lu)", ulCode);
    std::fprintf(stderr, "zorbel-play: %s\n", Utf8(strMessage + strCode).c_str());
    m_wndBar.SetStatus(strMessage + strCode);
}

bool CMainFrame::OpenMedia(const CString& strPath, int nMediaType) { return OpenFile(strPath, nMediaType, false, false); }

bool CMainFrame::OpenFile(const CString& strPath, int nMediaType, bool bApplyOptions, bool bFatal) {
    std::string path = Utf8(strPath);
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) {
        ReportOpenFailure(u"cannot open " + strPath + u": no such file or not readable", ERROR_FILE_NOT_FOUND, 2,
                          bFatal);
        return false;
    }
    if (nMediaType == 0) nMediaType = MediaTypeForPath(path);
    m_wndPlayer.MediaStop();
    m_nMediaType = nMediaType;
    m_llPos = 0;
    m_llDuration = 0;
    m_bPlaying = false;
    m_bAnimated = false;
    m_nRingtoneSilentTicks = 0;
    // The control window reaches only the player of the media type current at the call, and the
    // open report of an audio file comes during SetMediaFile: name it for the new type first.
    m_wndPlayer.SetDefaultType(nMediaType);
    m_wndPlayer.SetControlWnd(this);
    m_wndPlayer.SetMediaFile(strPath, nMediaType);
    m_wndPlayer.SetControlWnd(this);
    if (nMediaType == 3 || nMediaType == 4) {
        unsigned long ulError = m_wndPlayer.GetErrorCode();
        if (ulError != 0) {
            ReportOpenFailure(u"cannot play " + strPath, ulError, 3, bFatal);
            return false;
        }
    } else if (nMediaType == 2) {
        // The photo window reports no error code; a picture that did not load has no information.
        zorbel_photo_info info;
        if (!m_wndPlayer.GetPhotoInfo(&info)) {
            ReportOpenFailure(u"cannot show " + strPath + u": not a picture that can be read", 0, 3, bFatal);
            return false;
        }
        m_bAnimated = m_wndPlayer.IsAnimate() != 0;
    }
    m_llDuration = m_wndPlayer.GetDuration();
    if (bApplyOptions) ApplyOptions();
    if (nMediaType == 3 || nMediaType == 4) {
        // Playing from the stop starts at the beginning and at the normal rate: the seek and the
        // speed come after it.
        m_wndPlayer.MediaPlay();
        m_bPlaying = m_wndPlayer.IsPlaying() != 0;
        if (m_opt.seek >= 0 && bApplyOptions) {
            m_llPos = static_cast<LONGLONG>(m_opt.seek * 10000000.0);
            m_wndPlayer.SetCurrentPos(m_llPos);
        }
        if (m_fSpeed != 1.0f) m_wndPlayer.SetSpeed(m_fSpeed);
    } else if (nMediaType == 2 && m_bAnimated) {
        // An animation plays with the photo window's play.
        m_wndPlayer.MediaPlay();
        m_bPlaying = true;
    }
    m_wndBar.SetPlaying(m_bPlaying);
    m_wndBar.SetPosition(m_llPos, m_llDuration);
    m_wndBar.SetStatus(CString());
    SetWindowText(u"zorbel-play - " + strPath);
    // Keys reach the host (and through it this window): Esc leaves full screen there.
    m_wndPlayer.SetFocus();
    return true;
}

void CMainFrame::ApplyOptions() {
    if (m_opt.hasVolume) {
        m_lVolume = m_opt.volume;
        m_wndPlayer.SetVolumn(m_lVolume);
    }
    if (m_opt.mute) {
        m_bMute = true;
        m_wndPlayer.SetMute(true);
    }
    if (m_opt.hasBalance) m_wndPlayer.SetSoundBalance(m_opt.balance);
    m_fSpeed = static_cast<float>(m_opt.speed);
    if (m_opt.hasEq) {
        float freq[10], gain[10];
        for (int i = 0; i < 10; ++i) {
            freq[i] = m_opt.eqFreq[i];
            gain[i] = m_opt.eqGain[i];
        }
        m_wndPlayer.SetEQParam(freq, gain, 10);
    } else if (!m_opt.eqPreset.empty()) {
        int nIndex = EqPresetIndex(m_opt.eqPreset);
        if (nIndex >= 0) ApplyEqPreset(nIndex);
    }
    if (m_opt.subtitles >= 0) {
        m_bSubtitles = m_opt.subtitles == 1;
        m_wndPlayer.SetEnableSubtitle(m_bSubtitles);
    }
    if (m_opt.hasEffect) {
        int values[3] = {m_opt.effect[0], m_opt.effect[1], m_opt.effect[2]};
        m_wndPlayer.SetVideoEffect(values, 3);
    }
    if (m_opt.fullscreen) SetFullScreen(true);
    if (m_opt.zoom > 0) {
        m_dZoom = m_opt.zoom;
        m_wndPlayer.SetZoomScale(m_dZoom);
    }
    if (m_opt.fit) m_wndPlayer.FitWindow(true);
    if (m_opt.rotate != 0) m_wndPlayer.RotateView(m_opt.rotate);
    if (m_opt.flipH) m_wndPlayer.FlipHorz();
    if (m_opt.flipV) m_wndPlayer.FlipVert();
}

void CMainFrame::ApplyEqPreset(int nIndex) {
    const auto& names = EqPresetNames();
    if (names.empty()) return;
    m_nPreset = ((nIndex % static_cast<int>(names.size())) + static_cast<int>(names.size())) %
                static_cast<int>(names.size());
    float freq[10], gain[10];
    if (!EqPreset(names[static_cast<size_t>(m_nPreset)], freq, gain)) return;
    m_wndPlayer.SetEQParam(freq, gain, 10);
    m_wndBar.SetStatus(Wide("EQ: " + names[static_cast<size_t>(m_nPreset)]));
}

void CMainFrame::SetFullScreen(bool bFullScreen) {
    if (bFullScreen == m_bFullScreen) return;
    m_wndMenu.Close();
    m_bFullScreen = bFullScreen;
    m_bBarShown = !bFullScreen;
    // The host only learns of full screen; sizing it (through this window) is the application's.
    m_wndPlayer.FullScreenView(bFullScreen ? 1 : 0);
    if (bFullScreen) {
        GetWindowRect(&m_rcRestore);
        m_dwRestoreStyle = static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_STYLE));
        SetWindowLongW(m_hWnd, GWL_STYLE,
                       static_cast<LONG>((m_dwRestoreStyle & ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW)) | WS_POPUP));
        SetWindowPos(&CWnd::wndTop, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(m_dwRestoreStyle));
        SetWindowPos(nullptr, m_rcRestore.left, m_rcRestore.top, m_rcRestore.Width(), m_rcRestore.Height(),
                     SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    }
    LayoutChildren();
    m_wndPlayer.SetFocus();
}

void CMainFrame::PrintPhotoInfo() {
    zorbel_photo_info info;
    m_wndPlayer.GetPhotoInfo(&info);
    std::printf("{\"path\":%s,\"reserved\":%s,\"pixelSize\":%s,\"fileSize\":%s,\"created\":%s,\"modified\":%s}\n",
                CEventLog::Quote(Utf8(info.strPath)).c_str(), CEventLog::Quote(Utf8(info.strReserved)).c_str(),
                CEventLog::Quote(Utf8(info.strPixelSize)).c_str(), CEventLog::Quote(Utf8(info.strFileSize)).c_str(),
                CEventLog::Quote(Utf8(info.strCreated)).c_str(), CEventLog::Quote(Utf8(info.strModified)).c_str());
    std::fflush(stdout);
}

void CMainFrame::Command(UINT nID) {
    switch (nID) {
    case ID_CTRL_PLAYPAUSE: TogglePlay(); break;
    case ID_CTRL_STOP:
        m_wndPlayer.MediaStop();
        m_bPlaying = false;
        m_wndBar.SetPlaying(false);
        break;
    case ID_CTRL_MUTE:
        m_bMute = !m_bMute;
        m_wndPlayer.SetMute(m_bMute);
        m_wndBar.SetVolume(m_lVolume, m_bMute);
        break;
    case ID_CTRL_SLOWER:
    case ID_CTRL_FASTER: {
        float f = m_fSpeed + (nID == ID_CTRL_FASTER ? 0.25f : -0.25f);
        if (f < 0.5f) f = 0.5f;
        if (f > 2.0f) f = 2.0f;
        m_fSpeed = f;
        m_wndPlayer.SetSpeed(m_fSpeed);
        CString s;
        s.Format(u"speed %.2f", static_cast<double>(m_fSpeed));
        m_wndBar.SetStatus(s);
        break;
    }
    case ID_CTRL_EQ_NEXT: ApplyEqPreset(m_nPreset + 1); break;
    case ID_CTRL_SUBTITLES:
        m_bSubtitles = !m_bSubtitles;
        m_wndPlayer.SetEnableSubtitle(m_bSubtitles);
        m_wndBar.SetStatus(m_bSubtitles ? u"subtitles on" : u"subtitles off");
        break;
    case ID_CTRL_ZOOM_IN:
    case ID_CTRL_ZOOM_OUT:
        m_dZoom = nID == ID_CTRL_ZOOM_IN ? m_dZoom * 1.25 : m_dZoom / 1.25;
        if (m_dZoom < 0.05) m_dZoom = 0.05;
        if (m_dZoom > 20) m_dZoom = 20;
        m_wndPlayer.SetZoomScale(m_dZoom);
        break;
    case ID_CTRL_FIT:
        m_dZoom = 1.0;
        m_wndPlayer.FitWindow(true);
        break;
    case ID_CTRL_ROTATE: m_wndPlayer.RotateView(90); break;
    case ID_CTRL_FLIP_H: m_wndPlayer.FlipHorz(); break;
    case ID_CTRL_FLIP_V: m_wndPlayer.FlipVert(); break;
    case ID_CTRL_FULLSCREEN: SetFullScreen(!m_bFullScreen); break;
    case ID_CTRL_LEAVE_FULLSCREEN: SetFullScreen(false); break;
    case ID_CTRL_INFO:
        if (m_nMediaType == 2) {
            zorbel_photo_info info;
            m_wndPlayer.GetPhotoInfo(&info);
            m_wndBar.SetStatus(info.strPixelSize + u"  " + info.strFileSize + u"  " + info.strModified);
            if (m_opt.events || m_opt.headless) PrintPhotoInfo();
        }
        break;
    case ID_CTRL_QUIT: Finish(0); break;
    default: break;
    }
}

void CMainFrame::TogglePlay() {
    if (m_nMediaType == 3 || m_nMediaType == 4) {
        // MediaPlay toggles between playing and paused; playing again is at the normal rate.
        m_wndPlayer.MediaPlay();
        m_bPlaying = m_wndPlayer.IsPlaying() != 0;
        if (m_bPlaying && m_fSpeed != 1.0f) m_wndPlayer.SetSpeed(m_fSpeed);
    } else if (m_nMediaType == 2 && m_bAnimated) {
        // The photo window's play only starts; its stop holds the animation.
        if (m_bPlaying)
            m_wndPlayer.MediaStop();
        else
            m_wndPlayer.MediaPlay();
        m_bPlaying = !m_bPlaying;
    }
    m_wndBar.SetPlaying(m_bPlaying);
}

void CMainFrame::OpenMenu() {
    std::vector<CContextMenu::Item> items = {
        {ID_CTRL_PLAYPAUSE, m_bPlaying ? u"Pause\tSpace" : u"Play\tSpace"},
        {ID_CTRL_STOP, u"Stop\tS"},
        {ID_CTRL_MUTE, m_bMute ? u"Sound on\tM" : u"Mute\tM"},
        {ID_CTRL_SUBTITLES, m_bSubtitles ? u"Subtitles off" : u"Subtitles on"},
        {ID_CTRL_FULLSCREEN, m_bFullScreen ? u"Leave full screen\tEsc" : u"Full screen\tF"},
        {ID_CTRL_FIT, u"Fit\t0"},
        {ID_CTRL_ROTATE, u"Rotate 90\tR"},
        {ID_CTRL_INFO, u"Photo information\tI"},
        {ID_CTRL_QUIT, u"Quit\tQ"},
    };
    // Tabs separate the key from the text; the menu shows both with spaces.
    for (auto& item : items) item.strText.Replace(u"\t", u"   ");
    POINT pt{0, 0};
    GetCursorPos(&pt);
    ScreenToClient(&pt);
    m_wndMenu.Open(items, CPoint(pt.x, pt.y));
}

bool CMainFrame::IsInPlayer(HWND hWnd) const {
    HWND hPlayer = m_wndPlayer.GetSafeHwnd();
    return hPlayer && hWnd && (hWnd == hPlayer || ::IsChild(hPlayer, hWnd));
}

bool CMainFrame::HandleKey(UINT nKey) {
    switch (nKey) {
    case VK_SPACE: Command(ID_CTRL_PLAYPAUSE); return true;
    case 'S': Command(ID_CTRL_STOP); return true;
    case VK_LEFT:
    case VK_RIGHT: {
        LONGLONG pos = m_llPos + (nKey == VK_RIGHT ? 50000000LL : -50000000LL);
        if (pos < 0) pos = 0;
        if (m_llDuration > 0 && pos > m_llDuration) pos = m_llDuration;
        m_wndPlayer.SetCurrentPos(pos);
        return true;
    }
    case VK_UP:
    case VK_DOWN:
        m_lVolume += nKey == VK_UP ? 500 : -500;
        if (m_lVolume > 0) m_lVolume = 0;
        if (m_lVolume < -10000) m_lVolume = -10000;
        m_wndPlayer.SetVolumn(m_lVolume);
        m_wndBar.SetVolume(m_lVolume, m_bMute);
        return true;
    case 'M': Command(ID_CTRL_MUTE); return true;
    case VK_OEM_4: Command(ID_CTRL_SLOWER); return true;
    case VK_OEM_6: Command(ID_CTRL_FASTER); return true;
    case 'F':
    case VK_F11: Command(ID_CTRL_FULLSCREEN); return true;
    case VK_OEM_PLUS:
    case VK_ADD: Command(ID_CTRL_ZOOM_IN); return true;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: Command(ID_CTRL_ZOOM_OUT); return true;
    case '0':
    case VK_NUMPAD0: Command(ID_CTRL_FIT); return true;
    case 'R': Command(ID_CTRL_ROTATE); return true;
    case 'H': Command(ID_CTRL_FLIP_H); return true;
    case 'V': Command(ID_CTRL_FLIP_V); return true;
    case 'I': Command(ID_CTRL_INFO); return true;
    case 'E': Command(ID_CTRL_EQ_NEXT); return true;
    case 'Q': Command(ID_CTRL_QUIT); return true;
    default: return false;
    }
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg) {
    if (pMsg && pMsg->message == WM_KEYDOWN) {
        if (m_wndMenu.IsOpen()) {
            // An open menu takes Esc; other keys close it and act as usual.
            m_wndMenu.Close();
            if (pMsg->wParam == VK_ESCAPE) return TRUE;
        }
        if (pMsg->wParam == VK_ESCAPE) {
            // Esc goes to the host, which leaves full screen through the command id it was given;
            // a key meant for the host or a child of it gets there by itself.
            if (!IsInPlayer(pMsg->hwnd)) m_wndPlayer.SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
            return IsInPlayer(pMsg->hwnd) ? FALSE : TRUE;
        }
        if (HandleKey(static_cast<UINT>(pMsg->wParam))) return TRUE;
    }
    return CFrameWnd::PreTranslateMessage(pMsg);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The host passes mouse messages and Esc on to its parent: with --events they are listed too.
    switch (message) {
    case WM_MOUSEMOVE: m_log.Write("WM_MOUSEMOVE", message, wParam, lParam); break;
    case WM_LBUTTONDOWN: m_log.Write("WM_LBUTTONDOWN", message, wParam, lParam); break;
    case WM_LBUTTONUP: m_log.Write("WM_LBUTTONUP", message, wParam, lParam); break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) m_log.Write("WM_KEYDOWN", message, wParam, lParam);
        break;
    default: break;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

// The control bar's buttons, the menu and the host's Esc in full screen all arrive as commands.
BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    if (nID < ID_CTRL_PLAYPAUSE || nID > ID_CTRL_QUIT) return CFrameWnd::OnCommand(wParam, lParam);
    if (nID == ID_CTRL_LEAVE_FULLSCREEN) m_log.Write("WM_COMMAND", WM_COMMAND, wParam, lParam);
    Command(nID);
    return TRUE;
}

LRESULT CMainFrame::OnNcLButtonDownMessage(WPARAM wParam, LPARAM lParam) {
    m_log.Write("WM_NCLBUTTONDOWN", WM_NCLBUTTONDOWN, wParam, lParam);
    // The default processing moves the window with the pointer from where it is.
    return Default();
}

LRESULT CMainFrame::OnGraphNotify(WPARAM wParam, LPARAM lParam) {
    if (wParam == 1 && lParam) {
        m_llPos = reinterpret_cast<const std::atomic<LONGLONG>*>(lParam)->load();
        if (m_llDuration <= 0) m_llDuration = m_wndPlayer.GetDuration();
        m_log.Write("UM_GRAPH_NOTIFY", UM_GRAPH_NOTIFY, wParam, lParam,
                    "\"position\":" + std::to_string(m_llPos) + ",\"duration\":" + std::to_string(m_llDuration));
        m_wndBar.SetPosition(m_llPos, m_llDuration);
        // The end of a medium shows only as the position reaching the duration (a ringtone
        // engine that stopped reports -10000). Headless runs end there; the window stops and stays.
        if (m_opt.playFor < 0 && m_bPlaying) {
            bool bEnd = m_llDuration > 0 && m_llPos >= m_llDuration;
            if (m_llPos == -10000) bEnd = ++m_nRingtoneSilentTicks >= 2;
            if (bEnd) {
                if (m_opt.headless) {
                    Finish(0);
                } else {
                    m_wndPlayer.MediaStop();
                    m_bPlaying = false;
                    m_llPos = 0;
                    m_nRingtoneSilentTicks = 0;
                    m_wndBar.SetPlaying(false);
                    m_wndBar.SetPosition(m_llPos, m_llDuration);
                }
            }
        }
    } else if (wParam == 2) {
        m_log.Write("UM_GRAPH_NOTIFY", UM_GRAPH_NOTIFY, wParam, lParam, "\"opened\":true");
    }
    return 1;
}

LRESULT CMainFrame::OnRButtonNotify(WPARAM wParam, LPARAM lParam) {
    m_log.Write("UM_RBUTTON_NOTIFY", UM_RBUTTON_NOTIFY, wParam, lParam);
    OpenMenu();
    return 0;
}

LRESULT CMainFrame::OnMouseRect(WPARAM wParam, LPARAM lParam) {
    m_log.Write("UM_MOUSE_RECT", UM_MOUSE_RECT, wParam, lParam);
    if (m_bFullScreen) {
        m_bBarShown = wParam == 1;
        LayoutChildren();
    }
    return 0;
}

LRESULT CMainFrame::OnCtrlSeek(WPARAM wParam, LPARAM) {
    if (m_llDuration > 0) {
        LONGLONG pos = m_llDuration * static_cast<LONGLONG>(wParam) / 1000;
        m_wndPlayer.SetCurrentPos(pos);
        m_llPos = pos;
        m_wndBar.SetPosition(m_llPos, m_llDuration);
    }
    return 0;
}

LRESULT CMainFrame::OnCtrlVolume(WPARAM wParam, LPARAM) {
    m_lVolume = static_cast<long>(wParam) - 10000;
    m_wndPlayer.SetVolumn(m_lVolume);
    m_wndBar.SetVolume(m_lVolume, m_bMute);
    return 0;
}

void CMainFrame::OnDropFiles(HDROP hDrop) {
    WCHAR szPath[4096] = {};
    if (DragQueryFileW(hDrop, 0, szPath, 4096) > 0) {
        CString strPath = szPath;
        OpenMedia(strPath, 0);
    }
    DragFinish(hDrop);
}

void CMainFrame::ShowProgress() {
    if (!isatty(2) || (m_nMediaType != 3 && m_nMediaType != 4)) return;
    double pos = m_llPos > 0 ? m_llPos / 1e7 : 0.0, dur = m_llDuration / 1e7;
    std::fprintf(stderr, "\r%7.2f / %7.2f s", pos, dur);
    std::fflush(stderr);
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kTimerStart) {
        KillTimer(kTimerStart);
        if (m_opt.file.empty()) return;
        CString strPath = Wide(m_opt.file);
        int nType = m_opt.mediaType;
        if (nType == 0) nType = MediaTypeForPath(m_opt.file);
        if (m_opt.info && nType != 2) {
            Fail(u"--info needs a photo, not " + strPath, 1, 1);
            return;
        }
        if (!OpenFile(strPath, nType, true, true)) return;
        if (m_opt.info) {
            PrintPhotoInfo();
            Finish(0);
            return;
        }
        double playFor = m_opt.playFor;
        if (playFor < 0 && nType == 2 && m_opt.headless) playFor = 0;
        if (playFor >= 0) SetTimer(kTimerPlayFor, static_cast<UINT>(playFor * 1000.0) + 1, nullptr);
        SetTimer(kTimerProgress, 250, nullptr);
        return;
    }
    if (nIDEvent == kTimerPlayFor) {
        KillTimer(kTimerPlayFor);
        Finish(0);
        return;
    }
    if (nIDEvent == kTimerProgress) ShowProgress();
    CFrameWnd::OnTimer(nIDEvent);
}

void CMainFrame::Finish(int nExitCode) {
    if (m_bFinishing) return;
    m_bFinishing = true;
    m_nExitCode = nExitCode;
    if (isatty(2) && (m_nMediaType == 3 || m_nMediaType == 4)) std::fprintf(stderr, "\n");
    if (!m_opt.screenshot.empty() && m_wndPlayer.GetSafeHwnd()) {
        m_wndPlayer.UpdateWindow();
        if (SaveWindowPicture(m_wndPlayer.GetSafeHwnd(), m_opt.screenshot)) {
            std::fprintf(stderr, "zorbel-play: screenshot written to %s\n", m_opt.screenshot.c_str());
        } else {
            std::fprintf(stderr, "zorbel-play: could not write the screenshot %s (error code %d)\n",
                         m_opt.screenshot.c_str(), errno);
            if (m_nExitCode == 0) m_nExitCode = 5;
        }
    }
    m_wndPlayer.MediaStop();
    if (!m_opt.audioCapture.empty()) {
        if (FinishAudioCapture(m_opt.audioCapture)) {
            std::fprintf(stderr, "zorbel-play: sound written to %s\n", m_opt.audioCapture.c_str());
        } else {
            std::fprintf(stderr, "zorbel-play: could not write the sound %s (error code %d)\n",
                         m_opt.audioCapture.c_str(), errno);
            if (m_nExitCode == 0) m_nExitCode = 5;
        }
    }
    PostQuitMessage(m_nExitCode);
}
