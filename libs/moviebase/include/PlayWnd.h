// The player base: a window that owns one filter graph, places its video and reports its state.
#pragma once

#include <afxwin.h>
#include <atlbase.h>
#include <dshow.h>

#include "MovieBaseApi.h"

enum VIEW_MODE {
    VIEW_MODE_FIT = 0,      // fit the video into the client area, keeping its aspect ratio
    VIEW_MODE_NATIVE = 1,   // native size, centred
    VIEW_MODE_ZOOM = 2,     // native size times the zoom factor, centred
};

// _FilterState (strmif.h): State_Stopped 0, State_Paused 1, State_Running 2.

class MOVIEBASE_API CPlayWnd : public CWnd {
    DECLARE_DYNAMIC(CPlayWnd)

public:
    CPlayWnd();
    virtual ~CPlayWnd();

    // Takes the graph's interfaces; a negative result fails the open.
    HRESULT Initialize(IGraphBuilder* pBuilder);
    // Builds the graph for a file, then initialises from it.
    HRESULT Initialize(LPCWSTR pszFile);
    // Releases every interface and the graph; state 0.
    void Cleannup();

    HRESULT SetCurrentPos(LONGLONG llPos);
    HRESULT SetVolumn(long lVolume);
    HRESULT SetMute(BOOL bMute);
    HRESULT SetBalance(long lBalance);
    HRESULT SetZoomScale(double dScale);
    HRESULT SetViewMode(int nMode);
    HRESULT SetVideoPosition();

    LONGLONG GetDuration() const { return m_llDuration; }
    _FilterState GetState() const { return m_FilterState; }
    double GetZoomScale() const { return m_dZoomScale; }
    CSize GetVideoSize() const { return m_szVideo; }
    BOOL IsFullScreen() const { return m_bFullScreen; }
    BOOL IsSeekable() const { return m_bSeekable; }
    void SetSeekable(BOOL bSeekable) { m_bSeekable = bSeekable; }
    BOOL IsValid() const { return m_pGraph != nullptr; }
    int GetViewMode() const { return m_ViewMode; }

    // The one virtual after those of CWnd: completes the graph after loading.
    virtual int BuildRenderChain();

protected:
    HRESULT Pause();

    void OnSize(UINT nType, int cx, int cy);
    LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

public:
    // Counted references: assigning or clearing one releases what it held.
    CComPtr<IGraphBuilder> m_pGraph;
    CComPtr<IVideoWindow> m_pVideoWindow;
    CComPtr<IMediaControl> m_pMediaControl;
    CComPtr<IMediaSeeking> m_pSeeking;
    CComPtr<IBasicVideo> m_pBasicVideo;
    CComPtr<IBasicAudio> m_pBasicAudio;
    CComPtr<IMediaEventEx> m_pMediaEvent;
    LONGLONG m_llDuration;
    _FilterState m_FilterState;
    UINT m_uTimerRes;
    UINT m_uTimerID;
    BOOL m_bMute;
    BOOL m_bSeekable;
    long m_lVolume;
    long m_lBalance;
    double m_dZoomScale;
    CSize m_szVideo;
    BOOL m_bFullScreen;
    BOOL m_bSmi;
    int m_ViewMode;
};
