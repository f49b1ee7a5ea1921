// The audio view: a background picture with a bar spectrum drawn from the playing audio.
#pragma once

#include <afxwin.h>

#include "VisualBitmap.h"

class CPlayWnd;

class AFX_EXT_CLASS CVsualizationWnd : public CWnd {
    DECLARE_DYNAMIC(CVsualizationWnd)

public:
    CVsualizationWnd();
    virtual ~CVsualizationWnd();

    void SetImages(UINT nBackID, UINT nBarID);
    void SetImages(HBITMAP hBack, HBITMAP hBar);
    void SetFullScreen(int bFullScreen);
    int InitVisualization(CPlayWnd* pPlayer);
    int Stop();

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnDestroy();
    void OnSize(UINT nType, int cx, int cy);
    void OnPaint();
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

public:
    CPlayWnd* m_pPlayer;
    HANDLE m_hDrawThread;
    BOOL m_bRunning;
    signed char m_cLeft[256];
    signed char m_cRight[256];
    int m_nSampleIndex;
    int m_nGridIndex;
    BOOL m_bShowPeaks;
    BOOL m_bUseMargins;
    BOOL m_bFullScreen;
    UINT m_nBackID;
    UINT m_nBarID;
    CVisualBitmap m_bmpBack;
    CVisualBitmap m_bmpBar;
};

// Shared by all visualization windows: frames are drawn one at a time under this lock, which a
// resize also takes; the falling peak heights; the sample call counter.
extern CRITICAL_SECTION g_csVisual;
extern int g_nPeaks[128];
extern unsigned short g_nSampleCall;
