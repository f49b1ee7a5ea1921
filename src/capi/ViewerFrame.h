// The window a C-interface viewer puts the host window into: a top-level window of the platform
// shown inside the host's X11 window (or its own, or none), the host window's parent and the
// players' control window. It turns what the host window reports into viewer events and runs the
// calls that other threads carry to it.
#pragma once

#include <afxwin.h>

#include <chrono>
#include <functional>

#include "ZorbelPlayWnd.h"
#include "zorbel_viewer.h"

class CViewer;

// Posted to the frame when a call waits in the viewer's queue.
#define UM_VIEWER_CALL (WM_APP + 0x2A0)

class CViewerFrame : public CWnd {
public:
    explicit CViewerFrame(CViewer* pViewer) : m_pViewer(pViewer) {}

    CZorbelPlayWnd m_host;

    // Records the media whose position reports the frame turns into events.
    void MediaOpened(LONGLONG llLength);
    void MediaStopped();
    bool m_bTopLevel = false;  // the frame is a native top-level window of its own
    CRect m_rcBeforeFullScreen;  // where its own window was before it covered the screen

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRButtonNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseRect(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnViewerCall(WPARAM wParam, LPARAM lParam);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()

private:
    void MouseEvent(int action, int button, CPoint point);

    CViewer* m_pViewer;
    CPoint m_ptLast{-1, -1};
    int m_nLastAction = -1;
    std::chrono::steady_clock::time_point m_tLastDown{};
    CPoint m_ptLastDown{-1000, -1000};
    LONGLONG m_llLength = 0;
    int m_nRingtoneSilentTicks = 0;
};
