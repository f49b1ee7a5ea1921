// The audio view: a background picture with a bar spectrum drawn from the playing audio.
//
// The audio player's sample tap calls VisualSampleCallback on its streaming thread for every
// sample; every second call hands a few bytes of the sample to a short-lived drawing thread that
// draws one frame straight onto the window. Frames of all windows run one at a time under
// g_csVisual. A window starts no frame while its previous one still runs, and Stop, OnDestroy and
// the destructor return only once no frame of the window can run any more.
#pragma once

#include <afxwin.h>

#include <atomic>

#include "VisualBitmap.h"

class CPlayWnd;
struct IMediaSample;

class AFX_EXT_CLASS CVsualizationWnd : public CWnd {
    DECLARE_DYNAMIC(CVsualizationWnd)

public:
    CVsualizationWnd();
    virtual ~CVsualizationWnd();

    void SetImages(UINT nBackID, UINT nBarID);
    void SetImages(HBITMAP hBack, HBITMAP hBar);
    void SetFullScreen(int bFullScreen);
    // Connects the window to an audio player's sample tap (the player of the file just opened).
    int InitVisualization(CPlayWnd* pPlayer);
    // Ends the drawing: no frame runs once it returns; the peaks restart from 0.
    int Stop();
    // Draws the bars and peaks of one frame onto a DC that holds the spectrum area at its origin;
    // size is the area's size, the points' x and y the left and right samples (-128..127).
    void DrawSpectrum(CDC* pDC, SIZE size, POINT* pPoints, int nCount);
    // The drawing thread's procedure: one frame of the window given as parameter.
    static DWORD WINAPI DrawThreadGraph(LPVOID pParam);

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnDestroy();
    void OnSize(UINT nType, int cx, int cy);
    void OnPaint();
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

public:
    // m_pPlayer and m_hDrawThread are shared with the streaming thread under the sample hand-over
    // lock; the settings below are written by the host on its thread while frames read them.
    CPlayWnd* m_pPlayer;
    HANDLE m_hDrawThread;
    std::atomic<BOOL> m_bRunning;
    signed char m_cLeft[256];
    signed char m_cRight[256];
    std::atomic<int> m_nSampleIndex;
    std::atomic<int> m_nGridIndex;
    std::atomic<BOOL> m_bShowPeaks;
    std::atomic<BOOL> m_bUseMargins;
    BOOL m_bFullScreen;
    UINT m_nBackID;
    UINT m_nBarID;
    CVisualBitmap m_bmpBack;
    CVisualBitmap m_bmpBar;

private:
    friend int VisualSampleCallback(IMediaSample*, DWORD, DWORD, void*);

    // Clears m_bRunning and waits for the frame started last: after it no frame of this window runs.
    void EndDrawing();
    DWORD DrawFrame(HWND hWnd);

    // The number of samples the callback copied into m_cLeft and m_cRight for the next frame.
    int m_nFrameSamples;
};

// Shared by all visualization windows: frames are drawn one at a time under this lock, which a
// resize, a paint and a change of bitmaps also take; the falling peak heights; the call counter of
// the sample callback.
extern AFX_EXT_DATA CRITICAL_SECTION g_csVisual;
extern AFX_EXT_DATA int g_nPeaks[128];
extern AFX_EXT_DATA short g_nSampleCall;

// Registered with the audio player's sample tap by InitVisualization, the window as context.
// Every second call copies the sample's bytes and starts one frame; returns 0.
AFX_EXT_API int VisualSampleCallback(IMediaSample* pSample, DWORD dwReserved1, DWORD dwReserved2, void* pContext);
