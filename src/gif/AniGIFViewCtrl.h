// The animated picture control: loads every frame of an animation (GIF, animated PNG, animated
// WebP) through the imaging kit and plays it on a worker thread that composes the frames on a
// canvas; the window shows the canvas. The thread sleeps until the next frame is due, woken at once
// by a stop or a resize, and keeps the frames as drawn at the fitted size while they fit the frame
// cache's bound, so later passes only copy them.
#pragma once

#include <afxwin.h>

#include <imagekit.h>

#include <atomic>

class CAniGIFViewCtrl;

// What the play thread reads. The canvas DC, the stretch flag, the playing flag and the fit
// rectangle are read through their addresses at every frame so that changes reach the thread;
// the canvas lock guards the canvas, its DC, the stretch flag and the fit rectangle.
struct GIFPLAYPARAM {
    HIKFRAMES hFrameList;
    IKFILEINFO* pFileInfo;
    CAniGIFViewCtrl* pCtrl;
    HDC* phCanvasDC;
    BOOL* pbStretch;
    std::atomic<BOOL>* pbPlaying;
    COLORREF crBack;
    RECT* prcFit;
    CRITICAL_SECTION* pcsCanvas;
    int* pnCanvasGeneration;  // counts canvas replacements, so that a new canvas is painted whole
    HANDLE hWake;             // set by a stop or a resize: the thread's wait ends at once
};

class CAniGIFViewCtrl : public CWnd {
    DECLARE_DYNAMIC(CAniGIFViewCtrl)

public:
    CAniGIFViewCtrl();
    virtual ~CAniGIFViewCtrl();

    // Creates the window as a child (0x52000000, an empty rectangle) with the background colour.
    BOOL Create(CWnd* pParentWnd, UINT nID, COLORREF crBack);
    // Loads every frame of the file: 1 when at least one frame was read, 0 otherwise.
    int Load(CString strPath);
    // Starts the play thread (nothing when not loaded or already playing).
    void Play();
    // Ends playback and waits for the play thread to end.
    void Stop();

    BOOL IsPlaying() const { return m_bPlaying.load(); }
    BOOL IsPlayThreadRunning() const { return m_pPlayThread != nullptr; }
    // The canvas colour at a point of the client area (CLR_INVALID outside the canvas), read under
    // the canvas lock so that a playing thread's painting is not torn.
    COLORREF GetCanvasPixel(int x, int y);
    // Times the play thread has woken (from its wait or passed through it) since Play.
    LONG GetPlayThreadWakeups() const { return m_nWakeups.load(); }

    // Called on the play thread, with the canvas lock held, after each frame has been painted on the
    // canvas: the frame number (1 = the first) and whether it was copied from the frame cache.
    // For tests and diagnostics; null (the default) calls nothing. Set it before Play.
    void (*m_pfnFramePainted)(CAniGIFViewCtrl* pCtrl, int nFrame, BOOL bCached, void* pContext);
    void* m_pFramePaintedContext;

    BOOL m_bLoaded;
    std::atomic<BOOL> m_bPlaying;
    HIKFRAMES m_hFrameList;
    IKFILEINFO m_fileInfo;
    COLORREF m_crBack;
    IKBITMAP m_bmpCanvas;
    HDC m_hCanvasDC;
    CRect m_rcFit;
    BOOL m_bStretch;
    int m_nCanvasGeneration;
    GIFPLAYPARAM m_playParams;
    CWinThread* m_pPlayThread;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

private:
    static UINT PlayThreadProc(LPVOID pParam);
    void WaitForPlayThread();
    void TearDown();
    void SendToParent(UINT nMessage, UINT nFlags, CPoint point);

    CRITICAL_SECTION m_csCanvas;  // the canvas replacement against the play thread's painting
    HANDLE m_hWake;               // auto-reset event that ends the play thread's wait
    std::atomic<LONG> m_nWakeups;
};
