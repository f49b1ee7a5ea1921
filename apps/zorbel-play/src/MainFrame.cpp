// The main window of zorbel-play.
#include "MainFrame.h"

#include <shellapi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include <zp/crt.h>

#include "AudioCapture.h"
#include "CoverArt.h"
#include "ExifInfo.h"
#include "FileProblem.h"
#include "FolderFiles.h"
#include "KeyBindings.h"
#include "MediaKind.h"
#include "VolumeCurve.h"
#include "Screenshot.h"
#include "Text.h"

namespace {

constexpr UINT kPlayerID = 100;
constexpr UINT kBarID = 101;
constexpr UINT kMenuID = 102;
constexpr UINT kOsdID = 103;
constexpr UINT kKeysID = 104;
constexpr UINT kListID = 105;
constexpr UINT kCoverID = 106;
constexpr LONGLONG kSecond = 10000000LL;
// A seek within this long of the last one goes on from its target: the position reported in
// between still lags behind it.
constexpr DWORD kSeekChainMs = 1000;
// Without --size the window is the media's size, within this share of the screen and no smaller
// than the control bar needs.
constexpr int kScreenShare = 80;
constexpr int kMinHostWidth = 480;
constexpr int kMinHostHeight = 120;
// A cover is shown when the media area leaves it this much beside the spectrum, whose strip has
// this much black above and below the skin.
constexpr int kMinCoverSide = 64;
constexpr int kSpectrumMargin = 8;

CString TimeText(LONGLONG llPos) {
    if (llPos < 0) llPos = 0;
    const LONGLONG s = llPos / kSecond;
    CString str;
    if (s >= 3600)
        str.Format(u"%d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    else
        str.Format(u"%d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
    return str;
}

// The operating system's bytes of a path, for messages: a name prints as it is on the disk.
std::string Bytes(const CString& strPath) { return zp::NativePath(strPath); }
constexpr UINT_PTR kTimerPlayFor = 1;
constexpr UINT_PTR kTimerProgress = 2;
constexpr UINT_PTR kTimerStart = 3;

}  // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_DROPFILES()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(UM_GRAPH_NOTIFY, OnGraphNotify)
    ON_MESSAGE(UM_RBUTTON_NOTIFY, OnRButtonNotify)
    ON_MESSAGE(UM_MOUSE_RECT, OnMouseRect)
    ON_MESSAGE(WM_CTRL_SEEK, OnCtrlSeek)
    ON_MESSAGE(WM_CTRL_VOLUME, OnCtrlVolume)
    ON_MESSAGE(WM_APP_EFFECTS_CHANGED, OnEffectsChanged)
    ON_MESSAGE(WM_NCLBUTTONDOWN, OnNcLButtonDownMessage)
    ON_MESSAGE(WM_APP_FILE_CHOSEN, OnFileChosen)
    ON_MESSAGE(WM_APP_LIST_CHOSEN, OnListChosen)
    ON_WM_PAINT()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CMainFrame::CMainFrame(const PlayOptions& options) : m_opt(options) { m_log.Enable(options.events); }

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
    if (!m_wndPlayer.Create(nullptr, u"Player", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, CRect(0, 0, 16, 16), this,
                            kPlayerID))
        return -1;
    // Beside the host, below every panel and popup made after it.
    if (!m_wndCover.Create(this, kCoverID)) return -1;
    m_wndCover.SetHost(&m_wndPlayer);
    if (!m_wndBar.Create(this, kBarID)) return -1;
    if (!m_wndMenu.Create(this, kMenuID)) return -1;
    if (!m_panels.Create(this, &m_wndPlayer)) return -1;
    if (!m_wndOsd.Create(this, kOsdID) || !m_wndKeys.Create(this, kKeysID) || !m_wndList.Create(this, kListID))
        return -1;
    m_wndPlayer.SetESCKeyMSGID(ID_CTRL_LEAVE_FULLSCREEN);
    // Transparent pictures show over a checkerboard, so that their dark parts stay visible.
    m_wndPlayer.SetPhotoBackground(ZORBEL_PHOTO_BACKGROUND_CHECKERBOARD);
    m_visual.Install(m_wndPlayer, m_opt.visualGrid, m_opt.visualSamples);
    // Until a file opens the window shows how to open one, not the host's black.
    m_wndBar.SetMedium(0, false);
    m_wndPlayer.ShowWindow(SW_HIDE);
    DragAcceptFiles(TRUE);
    LayoutChildren();
    // Open once the message loop runs, so that the first paint and the open report reach us.
    SetTimer(kTimerStart, 1, nullptr);
    return 0;
}

void CMainFrame::OnDestroy() {
    m_wndOsd.Hide();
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
    // Full screen: the media takes the whole window and the bar shows over its bottom.
    m_rcMedia = m_bFullScreen ? CRect(0, 0, rc.Width(), rc.Height())
                              : CRect(0, 0, rc.Width(), rc.Height() - bar > 1 ? rc.Height() - bar : 1);
    CRect rcHost = m_rcMedia;
    PlaceCover(rcHost);
    m_wndPlayer.MoveWindow(&rcHost);
    m_wndBar.MoveWindow(0, rc.Height() - bar, rc.Width(), bar);
    if (bBar) {
        // Above the host, which covers the whole window in full screen.
        m_wndBar.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        m_wndBar.Invalidate(FALSE);
    } else {
        m_wndBar.ShowWindow(SW_HIDE);
    }
    // The strip where the pointer brings the bar back, in the host's own coordinates.
    CRect rcMouse(0, rc.Height() - bar, rc.Width(), rc.Height());
    rcMouse.OffsetRect(-rcHost.left, -rcHost.top);
    m_wndPlayer.SetMouseEventRect(rcMouse);
    m_panels.Place(CRect(0, 0, rc.Width(), rc.Height() - bar));
    m_wndOsd.SetArea(m_rcMedia);
    m_wndKeys.SetArea(m_rcMedia);
}

// A sound file's cover goes above the spectrum's strip; when that leaves it less than the strip's
// height and beside the spectrum leaves it more, it goes to the left of the spectrum instead. Too
// small an area for either shows no cover; without a cover the host keeps the whole area.
void CMainFrame::PlaceCover(CRect& rcHost) {
    CRect rcCover;
    if (m_nMediaType == 4 && m_wndCover.HasPicture()) {
        const CSize skin = CVisualSkin::BackgroundSize(m_visual.Grid(), m_visual.SampleIndex());
        const int strip = skin.cy + 2 * kSpectrumMargin;
        const int above = std::min(rcHost.Width(), rcHost.Height() - strip);
        const int beside = std::min(rcHost.Height(), rcHost.Width() - skin.cx - 2 * kSpectrumMargin);
        if (above >= kMinCoverSide && (above >= strip || above >= beside)) {
            rcCover = CRect(rcHost.left, rcHost.top, rcHost.right, rcHost.bottom - strip);
            rcHost.top = rcCover.bottom;
        } else if (beside >= kMinCoverSide) {
            rcCover = CRect(rcHost.left, rcHost.top, rcHost.left + beside, rcHost.bottom);
            rcHost.left = rcCover.right;
        }
    }
    if (rcCover.IsRectEmpty()) {
        if (m_wndCover.IsWindowVisible()) m_wndCover.ShowWindow(SW_HIDE);
        return;
    }
    m_wndCover.SetWindowPos(nullptr, rcCover.left, rcCover.top, rcCover.Width(), rcCover.Height(),
                            SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    m_wndCover.Invalidate(FALSE);
}

// No file yet: a hint in the middle of the media area.
void CMainFrame::OnPaint() {
    CPaintDC dc(this);
    if (m_nMediaType != 0) return;
    CRect rc;
    GetClientRect(&rc);
    rc.bottom -= CControlBar::Height();
    dc.FillSolidRect(&rc, RGB(24, 24, 28));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(220, 220, 220));
    CRect rcLine(rc.left, rc.top + rc.Height() / 2 - 24, rc.right, rc.top + rc.Height() / 2);
    if (!m_strProblem.IsEmpty()) {
        // The file that did not open, and why, above the hint to open another.
        CRect rcProblem(rc.left + 16, std::max(rc.top + 8, rcLine.top - 64), rc.right - 16, rcLine.top - 8);
        dc.SetTextColor(RGB(255, 150, 120));
        dc.DrawText(m_strProblem, &rcProblem, DT_CENTER | DT_WORDBREAK);
        dc.SetTextColor(RGB(220, 220, 220));
    }
    dc.DrawText(u"Drop a file here, or press O to open one", &rcLine, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    rcLine.OffsetRect(0, 26);
    dc.SetTextColor(RGB(150, 150, 160));
    dc.DrawText(u"? or F1 lists the keys", &rcLine, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CMainFrame::OnClose() { Finish(0); }

void CMainFrame::EndOnSignal(int nSignal) {
    std::fprintf(stderr, "zorbel-play: ending on signal %d\n", nSignal);
    Finish(128 + nSignal);
}

void CMainFrame::ShowOsd(const CString& strText) { m_wndOsd.Show(strText); }

// The smallest window the user may drag it to: the control bar's buttons side by side over a
// strip of media.
void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* lpMMI) {
    CFrameWnd::OnGetMinMaxInfo(lpMMI);
    CRect rcWindow, rcClient;
    GetWindowRect(&rcWindow);
    GetClientRect(&rcClient);
    const int cxFrame = rcWindow.Width() - rcClient.Width(), cyFrame = rcWindow.Height() - rcClient.Height();
    lpMMI->ptMinTrackSize.x = CControlBar::MinimumWidth() + cxFrame;
    lpMMI->ptMinTrackSize.y = CControlBar::Height() + kMinHostHeight + cyFrame;
}

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
    // A size this window did not give itself is the user's: later files keep it.
    if (m_bSized && !m_bPlacing && !m_bFullScreen) m_bUserSized = true;
    CFrameWnd::OnSize(nType, cx, cy);
    LayoutChildren();
}

void CMainFrame::Fail(const std::string& strWhat, unsigned long ulCode, int nExitCode) {
    std::fprintf(stderr, "zorbel-play: %s (error code %lu)\n", strWhat.c_str(), ulCode);
    Finish(nExitCode);
}

void CMainFrame::ReportOpenFailure(const std::string& strMessage, unsigned long ulCode, int nExitCode, bool bFatal) {
    if (bFatal) {
        Fail(strMessage, ulCode, nExitCode);
        return;
    }
    // A window the user sees stays open: the bar and stderr say what went wrong, and so does the
    // middle of the window when nothing else is shown there.
    std::string text = strMessage + " (error code " + std::to_string(ulCode) + ")";
    std::fprintf(stderr, "zorbel-play: %s\n", text.c_str());
    m_strProblem = CString(zp::PathFromNative(text).c_str());
    m_wndBar.SetStatus(m_strProblem);
    if (m_nMediaType != 0) ShowOsd(m_strProblem);
    Invalidate(FALSE);
}

bool CMainFrame::OpenMedia(const CString& strPath, int nMediaType) { return OpenFile(strPath, nMediaType, false, false); }

bool CMainFrame::OpenFile(const CString& strPath, int nMediaType, bool bApplyOptions, bool bFatal) {
    const std::string path = Bytes(strPath);
    std::string words;
    unsigned long ulProblem = 0;
    if (FileProblem(path, words, ulProblem)) {
        ReportOpenFailure("cannot open " + path + ": " + words, ulProblem, 2, bFatal);
        return false;
    }
    if (nMediaType == 0) nMediaType = MediaTypeForPath(path);
    m_wndOsd.Hide();
    m_wndPlayer.MediaStop();
    // The last sound file's cover goes with it, whatever opens now: the host has the whole area.
    m_wndCover.SetPicture(CoverPicture{});
    m_nMediaType = nMediaType;
    LayoutChildren();
    m_llPos = 0;
    m_llDuration = 0;
    m_bPlaying = false;
    m_bAnimated = false;
    m_nRingtoneSilentTicks = 0;
    m_llStallPos = -1;
    m_nStallTicks = 0;
    // A subtitle file given for the last video is not this one's.
    m_panels.Subtitles().SetSource(CString(), false);
    // The control window reaches only the player of the media type current at the call, and the
    // open report of an audio file comes during SetMediaFile: name it for the new type first.
    m_wndPlayer.SetDefaultType(nMediaType);
    m_wndPlayer.SetControlWnd(this);
    m_wndPlayer.SetMediaFile(strPath, nMediaType);
    m_wndPlayer.SetControlWnd(this);
    if (nMediaType == 4) m_visual.Apply(m_wndPlayer);
    // A window that had nothing open before goes on showing how to open a file.
    auto failed = [&](const std::string& strMessage, unsigned long ulCode) {
        if (m_strFile.IsEmpty()) {
            m_nMediaType = 0;
            Invalidate(FALSE);
        }
        ReportOpenFailure(strMessage, ulCode, 3, bFatal);
        return false;
    };
    // The library gives one code for every file it cannot open: the words tell the kinds apart.
    auto why = [&](const char* verb) {
        std::string strWords;
        unsigned long ulCode = 0;
        WhyNotPlayable(path, nMediaType, strWords, ulCode);
        return failed(std::string(verb) + " " + path + ": " + strWords, ulCode);
    };
    if (nMediaType == 3 || nMediaType == 4) {
        if (m_wndPlayer.GetErrorCode() != 0) return why("cannot play");
    } else if (nMediaType == 2) {
        // The photo window reports no error code; a picture that did not load has no information.
        zorbel_photo_info info;
        if (!m_wndPlayer.GetPhotoInfo(&info)) return why("cannot show");
        m_bAnimated = m_wndPlayer.IsAnimate() != 0;
    }
    m_strFile = strPath;
    m_strProblem.Empty();
    m_llFrame = 0;
    // A sound file's cover shows above its spectrum while it plays.
    CoverPicture cover;
    if (nMediaType == 4 && ReadCoverPicture(path, cover)) {
        m_wndCover.SetPicture(std::move(cover));
        LayoutChildren();
    }
    m_panels.Subtitles().SetVideo(nMediaType == 3 ? strPath : CString());
    m_llDuration = m_wndPlayer.GetDuration();
    m_llSeekTarget = 0;
    m_bSeekPending = false;
    m_wndBar.SetMedium(nMediaType, m_bAnimated);
    if (!m_wndPlayer.IsWindowVisible()) {
        m_wndPlayer.ShowWindow(SW_SHOW);
        Invalidate(FALSE);
    }
    m_szMedia = MediaSize();
    // Each file sizes the window (without --size) until the user sizes it; then what is larger
    // than the window is fitted, unless --zoom asked for a factor.
    if (!m_bUserSized && !m_bFullScreen) SizeToMedia();
    m_bSized = true;
    if (!bApplyOptions || m_opt.zoom <= 0) FitIfLarger();
    if (bApplyOptions) ApplyOptions();
    // A sound file's player starts with flat bands: the equaliser shown is the one heard (the
    // options set it themselves for the first file).
    if (nMediaType == 4 && !bApplyOptions) m_panels.Eq().Apply();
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
    // The title names the file, not the whole path; a sound file that names its title and artist
    // is called by them, and the bar says the album too.
    CString strTitle(zp::PathFromNative(NameOf(path)).c_str());
    MediaTags tags;
    if (nMediaType == 4 && ReadMediaTags(path, tags)) {
        std::string line = tags.title.empty() ? NameOf(path) : tags.title;
        if (!tags.artist.empty()) line += " - " + tags.artist;
        strTitle = Wide(line);
        m_wndBar.SetStatus(Wide(tags.album.empty() ? line : line + "  (" + tags.album + ")"));
        ShowOsd(strTitle);
    }
    SetWindowText(strTitle + u" - zorbel-play");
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
        m_panels.Eq().ShowBands(freq, gain, u"custom");
    } else if (!m_opt.eqPreset.empty()) {
        int nIndex = EqPresetIndex(m_opt.eqPreset);
        if (nIndex >= 0) ApplyEqPreset(nIndex);
    }
    if (m_opt.subtitles >= 0) {
        m_bSubtitles = m_opt.subtitles == 1;
        m_wndPlayer.SetEnableSubtitle(m_bSubtitles);
        m_panels.Subtitles().SetShown(m_bSubtitles);
    }
    if (!m_opt.subtitleFile.empty()) m_panels.Subtitles().SetSource(Wide(m_opt.subtitleFile));
    if (m_opt.hasEffect) {
        int values[3] = {m_opt.effect[0], m_opt.effect[1], m_opt.effect[2]};
        m_wndPlayer.SetVideoEffect(values, 3);
        m_panels.Effects().ShowValues(values);
    }
    if (m_opt.fullscreen) SetFullScreen(true);
    if (m_opt.zoom > 0) {
        m_dZoom = m_opt.zoom;
        m_bFitView = false;
        m_wndPlayer.SetZoomScale(m_dZoom);
    }
    if (m_opt.fit) {
        m_bFitView = true;
        m_wndPlayer.FitWindow(true);
    }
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
    m_panels.Eq().ShowBands(freq, gain, Wide(names[static_cast<size_t>(m_nPreset)]));
    m_wndBar.SetStatus(Wide("EQ: " + names[static_cast<size_t>(m_nPreset)]));
    // The library equalises sound files only; over a video the preset waits for the next one.
    ShowOsd(Wide("equaliser: " + names[static_cast<size_t>(m_nPreset)] +
                 (m_nMediaType == 3 ? " (for sound files)" : "")));
}

// The picture's own size: the video's from the host, a photo's from its information record.
// Asked once a file opened.
CSize CMainFrame::MediaSize() {
    if (m_nMediaType == 3) {
        // SetMediaFile left a video at 1:1 (fitted in full screen, which it stays).
        CSize size = m_wndPlayer.SetZoomScale(1.0);
        if (m_bFullScreen) m_wndPlayer.FitWindow(true);
        return size;
    }
    if (m_nMediaType == 2) {
        zorbel_photo_info info;
        int w = 0, h = 0;
        if (m_wndPlayer.GetPhotoInfo(&info) && std::sscanf(Utf8(info.strPixelSize).c_str(), "%d x %d", &w, &h) == 2)
            return CSize(w, h);
    }
    return CSize(0, 0);
}

// The window takes the media's size, shrunk (keeping its shape) to fit the share of the screen.
void CMainFrame::SizeToMedia() {
    if (m_opt.sizeGiven || m_szMedia.cx <= 0 || m_szMedia.cy <= 0) return;
    const int bar = CControlBar::Height();
    CRect rcWindow, rcClient;
    GetWindowRect(&rcWindow);
    GetClientRect(&rcClient);
    const int frameX = rcWindow.Width() - rcClient.Width(), frameY = rcWindow.Height() - rcClient.Height();
    const int screenX = GetSystemMetrics(SM_CXSCREEN), screenY = GetSystemMetrics(SM_CYSCREEN);
    const double maxW = screenX * kScreenShare / 100.0 - frameX;
    const double maxH = screenY * kScreenShare / 100.0 - frameY - bar;
    double scale = 1.0;
    if (m_szMedia.cx > maxW) scale = maxW / m_szMedia.cx;
    if (m_szMedia.cy * scale > maxH) scale = maxH / m_szMedia.cy;
    int w = static_cast<int>(m_szMedia.cx * scale), h = static_cast<int>(m_szMedia.cy * scale);
    if (w < kMinHostWidth) w = kMinHostWidth;
    if (h < kMinHostHeight) h = kMinHostHeight;
    const int cx = w + frameX, cy = h + bar + frameY;
    int x = (screenX - cx) / 2, y = (screenY - cy) / 2;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    m_bPlacing = true;
    MoveWindow(x, y, cx, cy);
    m_bPlacing = false;
}

// A picture or video larger than the host is fitted; one that fits shows at its own size (as
// image viewers show a small picture, not blown up).
void CMainFrame::FitIfLarger() {
    m_dZoom = 1.0;
    if (m_nMediaType == 2) {
        CRect rc;
        m_wndPlayer.GetClientRect(&rc);
        m_bFitView = m_bFullScreen || m_szMedia.cx <= 0 || m_szMedia.cx > rc.Width() || m_szMedia.cy > rc.Height();
        if (!m_bFitView) m_wndPlayer.ZoomAtPoint(1.0, rc.CenterPoint());
        return;
    }
    m_bFitView = m_bFullScreen;
    if (m_nMediaType != 3 || m_szMedia.cx <= 0 || m_bFullScreen) return;
    CRect rc;
    m_wndPlayer.GetClientRect(&rc);
    if (m_szMedia.cx > rc.Width() || m_szMedia.cy > rc.Height()) {
        m_wndPlayer.FitWindow(true);
        m_bFitView = true;
    }
}

double CMainFrame::CurrentScale() {
    if (m_nMediaType == 2) return m_wndPlayer.GetViewScale();
    if (m_bFitView && m_szMedia.cx > 0 && m_szMedia.cy > 0) {
        CRect rc;
        m_wndPlayer.GetClientRect(&rc);
        return std::min(static_cast<double>(rc.Width()) / m_szMedia.cx, static_cast<double>(rc.Height()) / m_szMedia.cy);
    }
    return m_dZoom;
}

void CMainFrame::ZoomBy(double dFactor, CPoint ptHost) {
    if (m_nMediaType != 2 && m_nMediaType != 3) return;
    const double dNow = CurrentScale();
    double d = dNow * dFactor;
    // A step that crosses 1:1 stops there, so the picture's own size is always one step away.
    if ((dNow < 1.0 - 1e-6 && d > 1.0) || (dNow > 1.0 + 1e-6 && d < 1.0)) d = 1.0;
    if (d < 0.05) d = 0.05;
    if (d > 20) d = 20;
    m_dZoom = d;
    m_bFitView = false;
    if (m_nMediaType == 2)
        m_wndPlayer.ZoomAtPoint(d, ptHost);
    else
        m_wndPlayer.SetZoomScale(d);
    CString s;
    s.Format(u"zoom %d %%", static_cast<int>(std::lround(d * 100)));
    ShowOsd(s);
}

void CMainFrame::SetVolume(long lVolume) {
    if (lVolume > 0) lVolume = 0;
    if (lVolume < -10000) lVolume = -10000;
    m_lVolume = lVolume;
    m_wndPlayer.SetVolumn(m_lVolume);
    m_wndBar.SetVolume(m_lVolume, m_bMute);
    CString s;
    if (m_bMute)
        s = u"Volume: muted";
    else
        s.Format(u"Volume: %d %%", CVolumeCurve::PercentFromLevel(m_lVolume));
    ShowOsd(s);
}

// One frame on or back from the frame shown: the video pauses first, as the step is meant for
// looking at single frames.
void CMainFrame::StepFrame(int nFrames) {
    if (m_nMediaType != 3) return;
    if (m_bPlaying) TogglePlay();
    if (m_llFrame <= 0) m_llFrame = FrameDuration(zp::NativePath(m_strFile));
    LONGLONG llTarget = m_llPos + nFrames * m_llFrame;
    if (llTarget < 0) llTarget = 0;
    if (m_llDuration > m_llFrame && llTarget > m_llDuration - m_llFrame) llTarget = m_llDuration - m_llFrame;
    m_wndPlayer.SetCurrentPos(llTarget);
    m_llPos = llTarget;
    m_llSeekTarget = llTarget;
    m_wndBar.SetPosition(llTarget, m_llDuration);
    CString s;
    s.Format(u"frame %s  %s", nFrames > 0 ? u"+1" : u"-1", static_cast<LPCWSTR>(TimeText(llTarget)));
    ShowOsd(s);
}

// Seeks from where the last seek went when it was a moment ago, so quick presses add up; never
// past the last second, so a seek near the end leaves the medium playing out instead of ending it.
void CMainFrame::SeekBy(LONGLONG llDelta) {
    if (m_nMediaType != 3 && m_nMediaType != 4) return;
    const DWORD now = GetTickCount();
    const bool bChain = m_bSeekPending && now - m_dwSeekTick < kSeekChainMs;
    const LONGLONG base = bChain ? m_llSeekTarget : (m_llPos > 0 ? m_llPos : 0);
    LONGLONG target = base + llDelta;
    if (target < 0) target = 0;
    if (m_llDuration > 0) {
        const LONGLONG last = m_llDuration > kSecond ? m_llDuration - kSecond : 0;
        if (target > last) target = llDelta > 0 && base > last ? base : last;
    }
    m_llSeekTarget = target;
    m_dwSeekTick = now;
    m_bSeekPending = true;
    if (target != base) m_wndPlayer.SetCurrentPos(target);
    m_wndBar.SetPosition(target, m_llDuration);
    ShowOsd(TimeText(target) + u" / " + TimeText(m_llDuration));
}

void CMainFrame::SetFullScreen(bool bFullScreen) {
    if (bFullScreen == m_bFullScreen) return;
    m_wndMenu.Close();
    m_bFullScreen = bFullScreen;
    m_bBarShown = !bFullScreen;
    m_wndCover.SetFullScreen(bFullScreen);
    // The host only learns of full screen; sizing it (through this window) is the application's.
    // It fits the media there and brings the view it had back afterwards: so does the zoom here.
    m_wndPlayer.FullScreenView(bFullScreen ? 1 : 0);
    if (bFullScreen) {
        m_bRestoreFit = m_bFitView;
        m_dRestoreZoom = m_dZoom;
        m_bFitView = true;
    } else {
        m_bFitView = m_bRestoreFit;
        m_dZoom = m_dRestoreZoom;
    }
    if (bFullScreen) {
        GetWindowRect(&m_rcRestore);
        m_dwRestoreStyle = static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_STYLE));
        SetWindowLongW(m_hWnd, GWL_STYLE,
                       static_cast<LONG>((m_dwRestoreStyle & ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW)) | WS_POPUP));
        SetWindowPos(&CWnd::wndTop, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(m_dwRestoreStyle));
        m_bPlacing = true;
        SetWindowPos(nullptr, m_rcRestore.left, m_rcRestore.top, m_rcRestore.Width(), m_rcRestore.Height(),
                     SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        m_bPlacing = false;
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
        // Stopped is back at the start, as the picture is.
        m_llPos = 0;
        m_llSeekTarget = 0;
        m_wndBar.SetPosition(0, m_llDuration);
        if (m_nMediaType == 3 || m_nMediaType == 4) ShowOsd(u"stopped  " + TimeText(0) + u" / " + TimeText(m_llDuration));
        break;
    case ID_CTRL_MUTE:
        m_bMute = !m_bMute;
        m_wndPlayer.SetMute(m_bMute);
        m_wndBar.SetVolume(m_lVolume, m_bMute);
        ShowOsd(m_bMute ? u"mute" : u"sound on");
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
        ShowOsd(s);
        break;
    }
    case ID_CTRL_EQ_NEXT: ApplyEqPreset(m_nPreset + 1); break;
    case ID_CTRL_SUBTITLE_FILE:
        // The built-in list, of the video's folder and its subtitle files.
        if (m_nMediaType == 3) {
            CRect rc;
            GetClientRect(&rc);
            const std::string video = zp::NativePath(m_strFile);
            m_wndList.Open(FolderOf(video), NameOf(zp::NativePath(m_panels.Subtitles().Source())), rc,
                           COpenList::kSubtitleFiles);
        }
        break;
    case ID_CTRL_SUBTITLES:
        if (m_nMediaType == 3 && !m_panels.Subtitles().HasSubtitles()) {
            ShowOsd(u"no subtitles for this video");
            break;
        }
        m_bSubtitles = !m_bSubtitles;
        m_wndPlayer.SetEnableSubtitle(m_bSubtitles);
        m_panels.Subtitles().SetShown(m_bSubtitles);
        m_wndBar.SetStatus(m_bSubtitles ? u"subtitles on" : u"subtitles off");
        ShowOsd(m_bSubtitles ? u"subtitles on" : u"subtitles off");
        break;
    case ID_CTRL_ZOOM_IN:
    case ID_CTRL_ZOOM_OUT: {
        // The keys and buttons zoom about the middle of the picture.
        CRect rc;
        m_wndPlayer.GetClientRect(&rc);
        ZoomBy(nID == ID_CTRL_ZOOM_IN ? 1.25 : 1 / 1.25, rc.CenterPoint());
        break;
    }
    case ID_CTRL_FIT:
        if (m_nMediaType != 2 && m_nMediaType != 3) break;
        m_dZoom = 1.0;
        m_bFitView = true;
        m_wndPlayer.FitWindow(true);
        ShowOsd(u"fit to the window");
        break;
    case ID_CTRL_SEEK_BACK: SeekBy(-10 * kSecond); break;
    case ID_CTRL_SEEK_FORWARD: SeekBy(10 * kSecond); break;
    case ID_CTRL_PREV_FILE: StepFile(-1); break;
    case ID_CTRL_NEXT_FILE: StepFile(1); break;
    case ID_CTRL_OPEN: OpenFileChooser(); break;
    case ID_CTRL_HELP: ToggleKeyPanel(); break;
    case ID_CTRL_ROTATE:
    case ID_CTRL_FLIP_H:
    case ID_CTRL_FLIP_V:
        // The library turns and flips photos only: anything else is told so instead of nothing.
        if (m_nMediaType != 2) {
            ShowOsd(nID == ID_CTRL_ROTATE ? u"rotation is for photos" : u"flipping is for photos");
            break;
        }
        if (nID == ID_CTRL_ROTATE) m_wndPlayer.RotateView(90);
        else if (nID == ID_CTRL_FLIP_H) m_wndPlayer.FlipHorz();
        else m_wndPlayer.FlipVert();
        break;
    case ID_CTRL_FULLSCREEN: SetFullScreen(!m_bFullScreen); break;
    case ID_CTRL_LEAVE_FULLSCREEN: SetFullScreen(false); break;
    case ID_CTRL_INFO:
        if (m_nMediaType == 2) {
            zorbel_photo_info info;
            m_wndPlayer.GetPhotoInfo(&info);
            // The library's record, then the file's name and kind and, for a camera's picture,
            // the camera and the exposure from its EXIF block.
            const std::string path = zp::NativePath(m_strFile);
            std::string kind = LowerExtension(path);
            if (!kind.empty()) kind = kind.substr(1);
            for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            CString strLine = info.strPixelSize + u"  " + info.strFileSize + u"  " + info.strModified + u"  " +
                              CString(zp::PathFromNative(NameOf(path)).c_str());
            if (!kind.empty()) strLine += Wide(" (" + kind + ")");
            ExifInfo exif;
            if (ReadExifInfo(path, exif) && !exif.Empty()) {
                strLine += Wide("  " + exif.Line());
                ShowOsd(Wide(exif.Line()));
            }
            m_wndBar.SetStatus(strLine);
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
    // What applies to the medium shown: playback for video and audio (and an animation), the
    // view for pictures.
    const bool bTimed = m_nMediaType == 3 || m_nMediaType == 4;
    const bool bPicture = m_nMediaType == 2 || m_nMediaType == 3;
    using Item = CContextMenu::Item;
    std::vector<Item> items;
    auto separate = [&] {
        if (!items.empty() && items.back().nID != 0) items.push_back(CContextMenu::Separator());
    };
    // Each item's key comes from the key table.
    auto add = [&](UINT nID, const char16_t* label, int nCheck = -1) {
        items.push_back({nID, CString(MenuItemText(label, nID).c_str()), nCheck});
    };
    if (bTimed || m_bAnimated) add(ID_CTRL_PLAYPAUSE, m_bPlaying ? u"Pause" : u"Play");
    if (bTimed) {
        add(ID_CTRL_STOP, u"Stop");
        separate();
        add(ID_CTRL_MUTE, u"Mute", m_bMute ? 1 : 0);
        add(ID_CTRL_SLOWER, u"Slower");
        add(ID_CTRL_FASTER, u"Faster");
    }
    separate();
    if (m_nMediaType == 3) add(ID_CTRL_SUBTITLES, u"Subtitles shown", m_bSubtitles ? 1 : 0);
    add(ID_CTRL_FULLSCREEN, u"Full screen", m_bFullScreen ? 1 : 0);
    if (bPicture) add(ID_CTRL_FIT, u"Fit to the window", m_bFitView ? 1 : 0);
    if (m_nMediaType == 2) {
        add(ID_CTRL_ROTATE, u"Rotate 90");
        add(ID_CTRL_INFO, u"Photo information");
    }
    // The panels that apply to the medium shown.
    const auto panelItems = m_panels.MenuItems(m_nMediaType);
    if (!panelItems.empty()) {
        separate();
        items.insert(items.end(), panelItems.begin(), panelItems.end());
    }
    if (m_nMediaType == 4) {
        separate();
        m_visual.AddMenuItems(items);
    }
    separate();
    add(ID_CTRL_OPEN, u"Open a file...");
    if (m_nMediaType != 0) {
        add(ID_CTRL_NEXT_FILE, u"Next file");
        add(ID_CTRL_PREV_FILE, u"Previous file");
    }
    separate();
    add(ID_CTRL_HELP, u"Keys");
    add(ID_CTRL_QUIT, u"Quit");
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
    CString strVisual;
    if (m_visual.HandleKey(m_wndPlayer, nKey, strVisual)) {
        m_wndBar.SetStatus(strVisual);
        LayoutChildren();  // the spectrum's width beside a cover
        return true;
    }
    const UINT nID = KeyCommand(nKey);
    switch (nID) {
    case 0: return false;
    case ID_KEY_SEEK_BACK:
    case ID_KEY_SEEK_FORWARD:
        // Photos step from picture to picture as image viewers do (a video between them would
        // take the arrows for seeking); video and audio seek.
        if (m_nMediaType == 2) {
            StepFile(nID == ID_KEY_SEEK_FORWARD ? 1 : -1, true);
        } else {
            // Longer jumps with Shift (a minute) and Ctrl (ten minutes).
            const LONGLONG llStep = (GetKeyState(VK_CONTROL) & 0x8000) ? 600 * kSecond
                                    : (GetKeyState(VK_SHIFT) & 0x8000) ? 60 * kSecond
                                                                       : 5 * kSecond;
            SeekBy(nID == ID_KEY_SEEK_FORWARD ? llStep : -llStep);
        }
        return true;
    case ID_KEY_FRAME_BACK:
    case ID_KEY_FRAME_ON: StepFrame(nID == ID_KEY_FRAME_ON ? 1 : -1); return true;
    case ID_KEY_VOLUME_UP:
    case ID_KEY_VOLUME_DOWN:
        SetVolume(CVolumeCurve::Step(m_lVolume, nID == ID_KEY_VOLUME_UP ? CVolumeCurve::kKeyStep : -CVolumeCurve::kKeyStep));
        return true;
    case ID_PANEL_EQ:
    case ID_PANEL_EFFECTS:
    case ID_PANEL_SUBTITLES: return m_panels.Command(nID);
    default: Command(nID); return true;
    }
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg) {
    if (pMsg && pMsg->message == WM_MOUSEWHEEL && HandleWheel(pMsg)) return TRUE;
    if (pMsg && (pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_LBUTTONDBLCLK) && HandleDoubleClick(pMsg))
        return TRUE;
    if (pMsg && pMsg->message == WM_CHAR && m_wndList.IsOpen()) {
        m_wndList.HandleChar(static_cast<char16_t>(pMsg->wParam));
        return TRUE;
    }
    if (pMsg && pMsg->message == WM_KEYDOWN) {
        // The file list has the keyboard while it is open; the keys it leaves give it characters.
        if (m_wndList.IsOpen()) {
            if (!m_wndList.HandleKey(static_cast<UINT>(pMsg->wParam))) ::TranslateMessage(pMsg);
            return TRUE;
        }
        if (m_wndKeys.IsShown()) {
            // The list of keys closes with Esc, ? or F1; other keys close it and act as usual.
            m_wndKeys.Hide();
            if (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_OEM_2 || pMsg->wParam == VK_F1) return TRUE;
        }
        if (m_wndMenu.IsOpen()) {
            // An open menu takes Esc; other keys close it and act as usual.
            m_wndMenu.Close();
            if (pMsg->wParam == VK_ESCAPE) return TRUE;
        }
        // A panel with the focus takes its keys first (Esc closes it).
        if (m_panels.PreTranslateKey(pMsg)) return TRUE;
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
    if (m_panels.Command(nID)) return TRUE;
    CString strVisual;
    if (m_visual.Command(m_wndPlayer, nID, strVisual)) {
        m_wndBar.SetStatus(strVisual);
        LayoutChildren();
        return TRUE;
    }
    if ((nID < ID_CTRL_PLAYPAUSE || nID > ID_CTRL_LAST) && nID != ID_CTRL_SUBTITLE_FILE) return CFrameWnd::OnCommand(wParam, lParam);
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
        // Read each time: a stream may play on past the length its file gave.
        m_llDuration = m_wndPlayer.GetDuration();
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
        m_llSeekTarget = pos;
        m_dwSeekTick = GetTickCount();
        m_bSeekPending = true;
        m_wndBar.SetPosition(m_llPos, m_llDuration);
        ShowOsd(TimeText(pos) + u" / " + TimeText(m_llDuration));
    }
    return 0;
}

// The effects reach frames as they are decoded: a paused video shows its frame again, decoded
// anew at the same position (a paused graph shows the frame a seek lands on).
LRESULT CMainFrame::OnEffectsChanged(WPARAM, LPARAM) {
    if (m_nMediaType == 3 && !m_bPlaying && !m_strFile.IsEmpty()) m_wndPlayer.SetCurrentPos(m_llPos);
    return 0;
}

LRESULT CMainFrame::OnCtrlVolume(WPARAM wParam, LPARAM) {
    SetVolume(static_cast<long>(wParam) - 10000);
    return 0;
}

// The wheel: volume over video and audio (and over the bar), zoom at the pointer over a photo,
// scrolling in the file list.
bool CMainFrame::HandleWheel(const MSG* pMsg) {
    const int notches = static_cast<short>(HIWORD(pMsg->wParam)) / WHEEL_DELTA;
    if (notches == 0) return true;
    if (m_wndList.IsOpen()) {
        m_wndList.Scroll(-3 * notches);
        return true;
    }
    // Wheel messages carry the pointer in screen coordinates.
    POINT pt{static_cast<short>(LOWORD(pMsg->lParam)), static_cast<short>(HIWORD(pMsg->lParam))};
    CRect rcHost;
    ::GetWindowRect(m_wndPlayer.GetSafeHwnd(), &rcHost);
    const bool bOverHost = rcHost.PtInRect(pt) && m_wndPlayer.IsWindowVisible();
    if (m_nMediaType == 2 && bOverHost) {
        ::ScreenToClient(m_wndPlayer.GetSafeHwnd(), &pt);
        double factor = 1.0;
        for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) factor *= notches > 0 ? 1.25 : 1 / 1.25;
        ZoomBy(factor, CPoint(pt.x, pt.y));
        return true;
    }
    if (m_nMediaType == 3 || m_nMediaType == 4) {
        SetVolume(CVolumeCurve::Step(m_lVolume, notches * CVolumeCurve::kWheelStep));
        return true;
    }
    return true;
}

// Two presses on the media within the system's double-click time and distance toggle full
// screen; the second press does nothing else (it would start a window drag).
bool CMainFrame::HandleDoubleClick(const MSG* pMsg) {
    if (!IsInPlayer(pMsg->hwnd) && pMsg->hwnd != m_wndCover.GetSafeHwnd()) {
        m_bClickArmed = false;
        return false;
    }
    const bool bSecond = pMsg->message == WM_LBUTTONDBLCLK ||
                         (m_bClickArmed && pMsg->time - m_dwClickTime <= GetDoubleClickTime() &&
                          std::abs(pMsg->pt.x - m_ptClick.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                          std::abs(pMsg->pt.y - m_ptClick.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2);
    if (bSecond) {
        m_bClickArmed = false;
        if (m_nMediaType != 0) SetFullScreen(!m_bFullScreen);
        return true;
    }
    m_bClickArmed = true;
    m_dwClickTime = pMsg->time;
    m_ptClick = pMsg->pt;
    return false;
}

void CMainFrame::ToggleKeyPanel() {
    if (m_wndKeys.IsShown()) {
        m_wndKeys.Hide();
        return;
    }
    // The short text would stand over the list.
    m_wndOsd.Hide();
    std::vector<CString> lines = {u"Keys"};
    for (const KeyListRow& row : KeyList()) lines.push_back(Wide(std::string(row.keys) + "\t" + row.what));
    CRect rc;
    GetClientRect(&rc);
    m_wndKeys.SetArea(rc);
    m_wndKeys.ShowPanel(lines);
}

void CMainFrame::OnDropFiles(HDROP hDrop) {
    WCHAR szPath[4096] = {};
    if (DragQueryFileW(hDrop, 0, szPath, 4096) > 0) {
        CString strPath = szPath;
        if (CPanels::IsSubtitleFile(strPath)) {
            // A subtitle file is shown on the video playing, not opened as a medium.
            if (m_nMediaType == 3) {
                m_panels.Subtitles().SetSource(strPath);
                m_wndBar.SetStatus(u"subtitles: " + strPath);
            } else {
                m_wndBar.SetStatus(u"drop a subtitle file on a playing video");
            }
        } else {
            OpenMedia(strPath, 0);
        }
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
        if (m_opt.file.empty()) {
            SetFocus();
            return;
        }
        // The name's bytes as they are, also those that are not UTF-8.
        CString strPath(zp::PathFromNative(m_opt.file).c_str());
        int nType = m_opt.mediaType;
        if (nType == 0) nType = MediaTypeForPath(m_opt.file);
        if (m_opt.info && nType != 2) {
            Fail("--info needs a photo, not " + m_opt.file, 1, 1);
            return;
        }
        if (!m_opt.subtitleFile.empty() && access(m_opt.subtitleFile.c_str(), R_OK) != 0) {
            Fail("cannot open the subtitle file " + m_opt.subtitleFile, ERROR_FILE_NOT_FOUND, 2);
            return;
        }
        // Only a run without a window ends on a file that does not open; a window stays and says why.
        const bool bFatal = m_opt.headless || m_opt.info;
        if (!OpenFile(strPath, nType, true, bFatal)) return;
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
    if (nIDEvent == kTimerProgress) {
        ShowProgress();
        // Headless runs end at the end of the medium. One that reports no length and whose
        // position has not moved for three seconds while playing shows nothing more: it ends too.
        if (m_opt.headless && m_opt.playFor < 0 && m_bPlaying && (m_nMediaType == 3 || m_nMediaType == 4) &&
            m_llDuration <= 0) {
            if (m_llPos != m_llStallPos) {
                m_llStallPos = m_llPos;
                m_nStallTicks = 0;
            } else if (++m_nStallTicks >= 12) {
                Finish(0);
                return;
            }
        }
    }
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
            const int err = errno;
            std::fprintf(stderr, "zorbel-play: could not write the screenshot %s: %s (error code %d)\n",
                         m_opt.screenshot.c_str(), OutputErrorText(err).c_str(), err);
            if (m_nExitCode == 0) m_nExitCode = 5;
        }
    }
    m_wndPlayer.MediaStop();
    if (!m_opt.audioCapture.empty()) {
        if (FinishAudioCapture(m_opt.audioCapture)) {
            std::fprintf(stderr, "zorbel-play: sound written to %s\n", m_opt.audioCapture.c_str());
        } else {
            const int err = errno;
            std::fprintf(stderr, "zorbel-play: could not write the sound %s: %s (error code %d)\n",
                         m_opt.audioCapture.c_str(), OutputErrorText(err).c_str(), err);
            if (m_nExitCode == 0) m_nExitCode = 5;
        }
    }
    PostQuitMessage(m_nExitCode);
}
