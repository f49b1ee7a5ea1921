/// \file
/// The audio view: a background picture with a bar spectrum drawn from the playing audio.
///
/// The audio player's sample tap calls VisualSampleCallback on its streaming thread for every
/// sample; every second call hands a few bytes of the sample to a short-lived drawing thread that
/// draws one frame straight onto the window. Frames of all windows run one at a time under
/// g_csVisual. A window starts no frame while its previous one still runs, and Stop, OnDestroy and
/// the destructor return only once no frame of the window can run any more.
#pragma once

#include <afxwin.h>

#include <atomic>

#include "VisualBitmap.h"

class CPlayWnd;
struct IMediaSample;

/// \brief The visualization window: a bar spectrum of the playing audio over a background
/// picture.
///
/// CZorbelPlayWnd creates one when audio is first shown and feeds it; an application may also
/// create its own and connect it to a player with InitVisualization. Its right clicks and mouse
/// moves go on to the parent window.
class AFX_EXT_CLASS CVsualizationWnd : public CWnd {
    DECLARE_DYNAMIC(CVsualizationWnd)

public:
    /// An idle window: no player, not running, grid 0, sample index 1, peaks shown.
    CVsualizationWnd();
    /// Waits for the last frame, then frees the bitmaps.
    virtual ~CVsualizationWnd();

    /// The background and bar bitmaps as resource ids of the application, loaded at once.
    void SetImages(UINT nBackID, UINT nBarID);
    /// The background and bar bitmaps as handles; the window takes ownership of both.
    void SetImages(HBITMAP hBack, HBITMAP hBar);
    /// Stores whether the host is full screen (non-zero).
    void SetFullScreen(int bFullScreen);
    /// Connects the window to an audio player's sample tap (the player of the file just opened).
    /// A player without a sample tap (a ringtone, no file) sends no samples.
    /// \return 0.
    int InitVisualization(CPlayWnd* pPlayer);
    /// Ends the drawing: no frame runs once it returns; the peaks restart from 0.
    /// \return 0.
    int Stop();
    /// Draws the bars and peaks of one frame onto a DC that holds the spectrum area at its origin;
    /// size is the area's size, the points' x and y the left and right samples (-128..127).
    void DrawSpectrum(CDC* pDC, SIZE size, POINT* pPoints, int nCount);
    /// The drawing thread's procedure: one frame of the window given as parameter.
    /// \return 0.
    static DWORD WINAPI DrawThreadGraph(LPVOID pParam);

    /// WM_CREATE. \return 0, or -1 when the default handling fails.
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    /// WM_DESTROY: ends the drawing before the window goes.
    void OnDestroy();
    /// WM_SIZE: takes the new size between frames.
    void OnSize(UINT nType, int cx, int cy);
    /// WM_PAINT: draws the background picture.
    void OnPaint();
    /// WM_MOUSEMOVE: posted on to the parent window.
    void OnMouseMove(UINT nFlags, CPoint point);
    /// WM_RBUTTONDOWN: sent on to the parent window.
    void OnRButtonDown(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

public:
    // m_pPlayer and m_hDrawThread are shared with the streaming thread under the sample hand-over
    // lock; the settings below are written by the host on its thread while frames read them.
    /// The player whose samples are drawn, null when none.
    CPlayWnd* m_pPlayer;
    /// The drawing thread of the frame started last.
    HANDLE m_hDrawThread;
    /// Whether frames are drawn (the audio plays).
    std::atomic<BOOL> m_bRunning;
    /// The left channel's samples of the next frame, -128 to 127.
    signed char m_cLeft[256];
    /// The right channel's samples of the next frame, -128 to 127.
    signed char m_cRight[256];
    /// Samples per frame: 0 to 3 for 32, 64, 128 or 256.
    std::atomic<int> m_nSampleIndex;
    /// The bars: 0 wide, 1 narrow.
    std::atomic<int> m_nGridIndex;
    /// Whether the falling peak marks are drawn.
    std::atomic<BOOL> m_bShowPeaks;
    /// Whether the spectrum keeps the background's margins.
    std::atomic<BOOL> m_bUseMargins;
    /// The switch of SetFullScreen.
    BOOL m_bFullScreen;
    /// The background bitmap's resource id.
    UINT m_nBackID;
    /// The bar bitmap's resource id.
    UINT m_nBarID;
    /// The background bitmap.
    CVisualBitmap m_bmpBack;
    /// The bar bitmap.
    CVisualBitmap m_bmpBar;

private:
    friend int VisualSampleCallback(IMediaSample*, DWORD, DWORD, void*);

    // Clears m_bRunning and waits for the frame started last: after it no frame of this window runs.
    void EndDrawing();
    DWORD DrawFrame(HWND hWnd);

    // The number of samples the callback copied into m_cLeft and m_cRight for the next frame.
    int m_nFrameSamples;
};

/// Shared by all visualization windows: frames are drawn one at a time under this lock, which a
/// resize, a paint and a change of bitmaps also take; the falling peak heights; the call counter of
/// the sample callback.
extern AFX_EXT_DATA CRITICAL_SECTION g_csVisual;
/// The falling peak heights of the spectrum's bars.
extern AFX_EXT_DATA int g_nPeaks[128];
/// The sample callback's call counter.
extern AFX_EXT_DATA short g_nSampleCall;

/// Registered with the audio player's sample tap by InitVisualization, the window as context.
/// Every second call copies the sample's bytes and starts one frame; returns 0.
AFX_EXT_API int VisualSampleCallback(IMediaSample* pSample, DWORD dwReserved1, DWORD dwReserved2, void* pContext);
