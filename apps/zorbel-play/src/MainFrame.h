// The main window of zorbel-play: the library's host window above the control bar. It opens files,
// turns keys, drops and control-bar clicks into the library's operations, and listens to the
// library's messages.
#pragma once

#include <afxwin.h>

#include <ZorbelPlayWnd.h>

#include "ContextMenu.h"
#include "ControlBar.h"
#include "EventLog.h"
#include "Options.h"
#include "Panels.h"
#include "VisualSkin.h"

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

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnSize(UINT nType, int cx, int cy);
    void OnTimer(UINT_PTR nIDEvent);
    void OnDestroy();
    void OnDropFiles(HDROP hDrop);
    BOOL OnEraseBkgnd(CDC* pDC);
    LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseRect(WPARAM wParam, LPARAM lParam);
    LRESULT OnCtrlSeek(WPARAM wParam, LPARAM lParam);
    LRESULT OnCtrlVolume(WPARAM wParam, LPARAM lParam);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNcLButtonDownMessage(WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    bool OpenFile(const CString& strPath, int nMediaType, bool bApplyOptions, bool bFatal);
    void ReportOpenFailure(const CString& strMessage, unsigned long ulCode, int nExitCode, bool bFatal);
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
    void Fail(const CString& strWhat, unsigned long ulCode, int nExitCode);
    bool IsInPlayer(HWND hWnd) const;

    const PlayOptions& m_opt;
    CZorbelPlayWnd m_wndPlayer;
    CControlBar m_wndBar;
    CContextMenu m_wndMenu;
    CPanels m_panels;
    CEventLog m_log;
    CVisualSkin m_visual;
    int m_nMediaType = 0;
    LONGLONG m_llPos = 0;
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
