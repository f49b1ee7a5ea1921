// The media player window: plays one medium at a time, through a filter graph (video and audio
// files) or through the ringtone engine (ringtone files), and reports its position.
#pragma once

#include <afxwin.h>
#include <atomic>
#include <atlbase.h>
#include <dshow.h>
#include <dsound.h>
#include <mpconfig.h>
#include <vmr9.h>

#include "MmfPlayer.h"
#include "PlayWnd.h"
#include "ZorbelFilters.h"
#include "ZorbelTypes.h"

class AFX_EXT_CLASS CMPPlayWnd : public CPlayWnd {
    DECLARE_DYNAMIC(CMPPlayWnd)

public:
    CMPPlayWnd();
    virtual ~CMPPlayWnd();

    int Open(CString strPath, int nOpenKind);
    HRESULT LoadGraph(LPCWSTR pszPath);
    virtual int BuildRenderChain();
    HRESULT Play();
    HRESULT Stop();
    int PlayPause();
    HRESULT SetVolumn(long lVolume);
    HRESULT SetMute(BOOL bMute);
    HRESULT SetCurrentPos(LONGLONG llPos);
    int SetSpeed(float fSpeed);
    void SetControlWnd(CWnd* pWnd);
    HRESULT SetSampleCallback(SampleCallback pfnCallback, void* pContext);
    HRESULT OnTimerTick();
    static void CALLBACK TimerProc(UINT uID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

    // Video graph assembly.
    HRESULT BuildVideoChain(int bInitial);
    HRESULT BuildVideoChainVMR9(int bInitial);

    // Audio equaliser chain.
    int FindParamEqDMO();
    HRESULT BuildEQChain();
    HRESULT InsertEQFilter();
    int SetEQParam(float* pfFreq, float* pfGain, int nCount);

    // Subtitles and video effects.
    int SetVideoEffect(int nBrightness, int nContrast, int nSaturation);
    int SetEnableSubtitle(BOOL bShow);
    int SetSubtitleFont(zorbel_subtitle_style* pStyle);
    // The language classes of the subtitle file in use (none without a subtitle filter).
    int GetSubtitleClassCount();
    BOOL GetSubtitleClassInfo(int nIndex, CString& strName, CString& strLang);
    int GetSubtitleClass();
    // 0 when the class shows now, a negative HRESULT otherwise (no subtitle filter, index out of range).
    HRESULT SetSubtitleClass(int nIndex);

    // Ringtones.
    int OpenRingtone(CString strPath);
    LRESULT OnMmfEvent(WPARAM wParam, LPARAM lParam);

    virtual BOOL PreTranslateMessage(MSG* pMsg);
    void OnPaint();

    DECLARE_MESSAGE_MAP()

private:
    void StartTickTimer();
    void EndTickTimer();
    // Takes back the position reports still queued for the window they were posted to.
    void DropPostedReports();
    HRESULT AttachVideoWindow();
    // Pins and filters one build of the video chain works with, named as in the trace lines.
    struct VideoChainStart {
        CComPtr<IBaseFilter> pVideoRenderer;
        CComPtr<IPin> pVRInPin;
        CComPtr<IPin> pOutPin;
        CComPtr<IPin> pInPin3;   // the subtitle filter's "In"
        CComPtr<IPin> pOutPin3;  // and its "Out"
    };
    HRESULT StartVideoChain(VideoChainStart& start);
    // A subtitle filter put in at open gets the subtitle file found and the player's visibility.
    void HandSubtitleToFilter();
    CComPtr<ISubTitleClasses> SubtitleClasses();
    void ApplySubtitleStyle(ISubTitleCtrl* pCtrl, const zorbel_subtitle_style& style);
    // The face name in the ANSI code page, cut after the last whole character within nMaxBytes
    // bytes and zero-terminated (pszOut holds nMaxBytes + 1 bytes).
    static void FaceNameToAnsi(LPCWSTR pszFace, char* pszOut, int nMaxBytes);

public:
    CString m_strFile;
    BOOL m_bEmuLoaded;
    BOOL m_bUseVMR9;
    CComPtr<IVMRMixerControl9> m_pVMRMixerControl;
    CComPtr<IBaseFilter> m_pOverlayMixFilter;
    CComPtr<IMixerPinConfig2> m_pMixerPinConfig;
    CComPtr<IBaseFilter> m_pSubTitleFilter;
    CString m_strSubtitleFile;  // the subtitle file found beside the last video opened, or empty
    CLSID m_clsidParamEq;
    CComPtr<IDirectSoundFXParamEq> m_pParamEq[10];
    CComPtr<ISampleTap> m_pSampleTap;
    CMmfPlayer m_mmfPlayer;
    CWnd* m_pControlWnd;
    BOOL m_bVideo;
    BOOL m_bShowSubtitle;
    BOOL m_bMusicCaption;
    BOOL m_bCanSpeedUp;
    // The playback rate the host set with SetSpeed for the medium open: every Play runs at it, so
    // a pause or a stop keeps the speed the host shows; each Open starts again at 1.0.
    double m_dRate;
    // The last position reported, written by the tick on the timer thread; UM_GRAPH_NOTIFY carries
    // its address, so the control window reads it with an atomic load as well.
    std::atomic<LONGLONG> m_llLastPos;
    // The window the position reports (which point at m_llLastPos) were last posted to, so that
    // those still queued when this player goes can be taken back.
    std::atomic<HWND> m_hReportWnd{nullptr};
    DWORD m_dwErrorCode;
    BOOL m_bRingtone;
};

// 1 while a position tick of any player runs (set on the timer thread, waited for on the UI thread).
extern std::atomic<int> g_bInTimerTick;
