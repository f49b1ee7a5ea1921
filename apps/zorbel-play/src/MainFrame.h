// The main window of zorbel-play: the library's host window above the control bar. It opens files,
// turns keys, the wheel, double clicks, drops and control-bar clicks into the library's operations,
// shows what changed in the on-screen display, steps through the files of a folder, and listens to
// the library's messages.
#pragma once

#include <afxwin.h>

#include <ZorbelPlayWnd.h>

#include <string>
#include <vector>

#include "ContextMenu.h"
#include "ControlBar.h"
#include "CoverWnd.h"
#include "EventLog.h"
#include "FileChooser.h"
#include "FolderListWnd.h"
#include "Options.h"
#include "Panels.h"
#include "VisualSkin.h"
#include "OsdWnd.h"

class CMainFrame : public CFrameWnd {
public:
    explicit CMainFrame(const PlayOptions& options);
    ~CMainFrame() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    int ExitCode() const { return m_nExitCode; }

    // What the window shows and does, for the control bar, the tests and the menu.
    CZorbelPlayWnd& Player() { return m_wndPlayer; }
    CControlBar& Bar() { return m_wndBar; }
    CContextMenu& Menu() { return m_wndMenu; }
    CPanels& Panels() { return m_panels; }
    bool IsFullScreen() const { return m_bFullScreen; }
    bool IsBarShown() const { return m_bBarShown; }
    bool IsPlaying() const { return m_bPlaying; }
    int MediaType() const { return m_nMediaType; }
    LONGLONG Position() const { return m_llPos; }
    LONGLONG Duration() const { return m_llDuration; }
    // Opens a file as a drop or the menu would (failures are shown, the window stays).
    bool OpenMedia(const CString& strPath, int nMediaType);
    // The short text over the media, the list of keys, the built-in file list.
    COsdWnd& Osd() { return m_wndOsd; }
    COsdWnd& KeyPanel() { return m_wndKeys; }
    CFolderListWnd& FileList() { return m_wndList; }
    // The cover of the sound file playing, above the spectrum (hidden without one).
    CCoverWnd& Cover() { return m_wndCover; }
    const CString& FilePath() const { return m_strFile; }
    // Why the last file asked for did not open; empty once a file opened.
    const CString& Problem() const { return m_strProblem; }
    // Where the last seek went (a quick second seek goes on from there, not from the position).
    LONGLONG SeekTarget() const { return m_llSeekTarget; }
    // The media is fitted to the window (FitWindow), not at a zoom factor.
    bool IsFitView() const { return m_bFitView; }
    // No file: the window shows how to open one.
    bool IsHintShown() const { return m_nMediaType == 0; }
    // Opens the next (+1) or previous (-1) media file of the current file's folder in name order,
    // passing over files that do not open (and, with bPicturesOnly, files that are no picture);
    // false when there is none.
    bool StepFile(int nDirection, bool bPicturesOnly = false);
    // O: the desktop's file chooser, or the built-in list of the folder.
    void OpenFileChooser();
    // SIGINT or SIGTERM: ends as Q does, with the shell's exit code for the signal.
    void EndOnSignal(int nSignal);

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnSize(UINT nType, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    void OnTimer(UINT_PTR nIDEvent);
    void OnDestroy();
    void OnDropFiles(HDROP hDrop);
    BOOL OnEraseBkgnd(CDC* pDC);
    LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseRect(WPARAM wParam, LPARAM lParam);
    LRESULT OnCtrlSeek(WPARAM wParam, LPARAM lParam);
    LRESULT OnCtrlVolume(WPARAM wParam, LPARAM lParam);
    LRESULT OnEffectsChanged(WPARAM wParam, LPARAM lParam);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNcLButtonDownMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnFileChosen(WPARAM wParam, LPARAM lParam);
    LRESULT OnListChosen(WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void OnClose();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    bool OpenFile(const CString& strPath, int nMediaType, bool bApplyOptions, bool bFatal);
    // strMessage in the operating system's bytes (file names as they are).
    void ReportOpenFailure(const std::string& strMessage, unsigned long ulCode, int nExitCode, bool bFatal);
    void OpenMenu();
    void TogglePlay();
    void ApplyOptions();
    void Command(UINT nID);
    bool HandleKey(UINT nKey);
    void SetFullScreen(bool bFullScreen);
    void LayoutChildren();
    void ApplyEqPreset(int nIndex);
    void PrintPhotoInfo();
    void Finish(int nExitCode);
    void ShowProgress();
    void Fail(const std::string& strWhat, unsigned long ulCode, int nExitCode);
    bool IsInPlayer(HWND hWnd) const;
    void SeekBy(LONGLONG llDelta);
    void StepFrame(int nFrames);
    void SetVolume(long lVolume);
    // Zooms by a factor from the factor the media shows at now, keeping the point ptHost (host
    // client coordinates) in place for a photo.
    void ZoomBy(double dFactor, CPoint ptHost);
    double CurrentScale();
    CSize MediaSize();
    void SizeToMedia();
    void FitIfLarger();
    bool HandleWheel(const MSG* pMsg);
    bool HandleDoubleClick(const MSG* pMsg);
    void ShowOsd(const CString& strText);
    void ToggleKeyPanel();
    void ShowFolderList();
    // Places the cover in the media area and gives the host what is left of it.
    void PlaceCover(CRect& rcHost);

    const PlayOptions& m_opt;
    CZorbelPlayWnd m_wndPlayer;
    CControlBar m_wndBar;
    CContextMenu m_wndMenu;
    CPanels m_panels;
    CEventLog m_log;
    CVisualSkin m_visual;
    COsdWnd m_wndOsd;
    COsdWnd m_wndKeys;
    CFolderListWnd m_wndList;
    CCoverWnd m_wndCover;
    CFileChooser m_chooser;
    CString m_strFile;
    CString m_strProblem;         // why the last file did not open (shown until one opens)
    LONGLONG m_llSeekTarget = 0;
    DWORD m_dwSeekTick = 0;
    bool m_bSeekPending = false;
    bool m_bFitView = false;      // the media is fitted to the window (a photo at open)
    bool m_bSized = false;        // the window has taken the size of a first file
    bool m_bUserSized = false;    // the user sized the window: files no longer size it
    bool m_bPlacing = false;      // this window is sizing itself (not the user)
    bool m_bRestoreFit = false;   // the view to come back to from full screen
    double m_dRestoreZoom = 1.0;
    CSize m_szMedia;
    CRect m_rcMedia;              // the host's area, and the cover's when it shows
    bool m_bClickArmed = false;   // a press on the media that a second one may make a double click
    DWORD m_dwClickTime = 0;
    POINT m_ptClick{0, 0};
    int m_nMediaType = 0;
    LONGLONG m_llPos = 0;
    LONGLONG m_llFrame = 0;       // one frame of the video (0: not yet known)
    LONGLONG m_llDuration = 0;
    bool m_bPlaying = false;
    bool m_bFullScreen = false;
    bool m_bAnimated = false;
    CRect m_rcRestore;            // the window's place before full screen
    DWORD m_dwRestoreStyle = 0;
    bool m_bBarShown = true;
    bool m_bMute = false;
    bool m_bSubtitles = true;
    bool m_bFinishing = false;
    long m_lVolume = 0;
    float m_fSpeed = 1.0f;
    double m_dZoom = 1.0;
    int m_nPreset = 0;
    int m_nExitCode = 0;
    int m_nRingtoneSilentTicks = 0;
    // Headless: where the position stood at the last progress tick, and for how many ticks.
    LONGLONG m_llStallPos = -1;
    int m_nStallTicks = 0;
};
