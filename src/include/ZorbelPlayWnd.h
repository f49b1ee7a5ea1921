// The exported host window: one child window in which a single media file is shown or played.
#pragma once

#if defined(__cplusplus) && __cplusplus < 202002L
#error "ZorbelPlayWnd.h needs C++20 (-std=c++20 or later); C hosts and older C++ use zorbel_viewer.h"
#endif

// The system's short names (SendMessage for SendMessageW, interface, ERROR, IN, OUT...) stay with a
// file that had them before (it included <windows.h> or <afxwin.h> first); a file that includes
// only this header keeps its own names. BOOL is the system's int: a file that also needs
// <X11/Xmd.h>, whose BOOL is a byte, includes it as `#define BOOL XBOOL` / `#include <X11/Xmd.h>` /
// `#undef BOOL`, or keeps X11 and this header in separate files (or uses zorbel_viewer.h).
#ifdef ZP_SYSTEM_NAMES_ON
#define ZORBEL_KEEP_SYSTEM_NAMES
#endif

#include <afxwin.h>

#include "ZorbelTypes.h"

class CMPPlayWnd;
class CPhotoPlayWnd;
class CVsualizationWnd;

#ifndef ZORBEL_API
#define ZORBEL_API AFX_EXT_CLASS
#endif

class ZORBEL_API CZorbelPlayWnd : public CWnd {
    DECLARE_DYNAMIC(CZorbelPlayWnd)

public:
    CZorbelPlayWnd();
    ~CZorbelPlayWnd() override;

    // Media selection, play and stop.
    int SetMediaFile(CString strPath, int nMediaType);
    void SetDefaultType(int nMediaType);
    void SetAudioViewType(int nType);
    void SetAudioViewFile(CString strPath);
    void SetVisualImages(HBITMAP hBack, HBITMAP hBar);
    void SetVisualImages(UINT nBackID, UINT nBarID);
    void SetVisualGridIndex(int nIndex);
    void SetVisualSampleIndex(int nIndex);
    int MediaPlay();
    int MediaStop();
    int CleanMedia();
    int IsPlaying();
    unsigned long GetErrorCode();
    LONGLONG GetDuration();
    int SetCurrentPos(LONGLONG llPos);
    CString GetMediaFilePath();
    int IsMmfFormat();

    // Layout, zoom and full screen.
    void RecalcLayout();
    int FitWindow(bool bFit);
    CSize SetZoomScale(double dScale);
    double GetZoomScale();
    // A photo zoomed to a factor with the picture point under ptAnchor (host client coordinates)
    // kept in place; other media zoom as SetZoomScale does.
    CSize ZoomAtPoint(double dScale, CPoint ptAnchor);
    // The factor the photo is drawn at now, fitted or zoomed; for other media GetZoomScale.
    double GetViewScale();
    void FullScreenView(int nFullScreen);

    // Input and notification settings.
    int SetESCKeyMSGID(UINT nID);
    void SetMouseEventRect(CRect rc);
    void SetControlWnd(CWnd* pWnd);

    // Control operations.
    int SetVolumn(long lVolume);
    long GetVolumn();
    int SetMute(bool bMute);
    void SetSoundBalance(long lBalance);
    int SetSpeed(float fSpeed);
    int CanSpeedUp();
    int SetEQParam(float* pfFreq, float* pfGain, int nCount);
    int SetEnableSubtitle(bool bShow);
    int SetSubtitleFont(zorbel_subtitle_style* pStyle);
    /// The number of language classes that the subtitle file in use declares (its <STYLE> block),
    /// in declared order.
    /// @return the class count; 0 without subtitles (no video, or a video without a subtitle file).
    int GetSubtitleClassCount();
    /// The name and language of one class of the subtitle file in use.
    /// @param nIndex the class, 0 to GetSubtitleClassCount() - 1, in declared order.
    /// @param strName receives the class's name (its Name property, else its selector, "KRCC").
    /// @param strLang receives its language tag ("ko-KR"), empty when the class declares none.
    /// @return TRUE when filled in; FALSE for an index out of range or without subtitles, leaving
    ///         both strings unchanged.
    BOOL GetSubtitleClassInfo(int nIndex, CString& strName, CString& strLang);
    /// The class whose cues are shown now (cues without a class show with any class).
    /// @return its index in declared order; -1 without subtitles or when the file declares none.
    int GetSubtitleClass();
    /// Shows the cues of one class, whether or not it has any, until the next file.
    /// @param nIndex the class, 0 to GetSubtitleClassCount() - 1; another index changes nothing.
    /// @return 0, like the other Set* operations; GetSubtitleClass tells the class shown.
    int SetSubtitleClass(int nIndex);
    int SetMusicCaption(bool bShow);
    int SetVideoEffect(int* pnValues, int nCount);
    int RotateView(int nDegree);
    int FlipVert();
    int FlipHorz();
    int GetPhotoInfo(void* pInfo);
    int IsAnimate();
    void SetRedraw(bool bRedraw);

    // Length of a ringtone file in milliseconds; needs no window.
    static long GetMmfDuration(CString strPath);

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Message handlers.
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnSize(UINT nType, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnMove(int x, int y);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

public:
    CPhotoPlayWnd* m_pPhotoWnd;
    CMPPlayWnd* m_pVideoWnd;
    CMPPlayWnd* m_pAudioWnd;
    CVsualizationWnd* m_pVisualWnd;
    BOOL m_bUseVMR9;
    int m_nAudioViewType;
    int m_nMediaType;
    BOOL m_bMmfFormat;
    CString m_strMediaFile;
    CRect m_rcMouseEvent;
    BOOL m_bMouseInRect;
    BOOL m_bFullScreen;
    double m_dSavedZoom;
    double m_dZoomScale;
    UINT m_nESCKeyMSGID;
    CString m_strAudioViewFile;
    UINT m_nVisualBackID;
    UINT m_nVisualBarID;
    HBITMAP m_hVisualBack;
    HBITMAP m_hVisualBar;
    int m_nVisualGridIndex;
    int m_nVisualSampleIndex;

private:
    void CreateVisualWnd(bool bFromCreate);
    // Full screen: tells the parent when the pointer (host client point) enters or leaves the
    // mouse rectangle.
    void TrackMouseRect(CPoint point);
};

// Shows the text of a DirectShow error in a message box (nothing for hr >= 0).
ZORBEL_API void ShowError(long hr);

#ifndef ZORBEL_KEEP_SYSTEM_NAMES
#include <zp/SystemNamesOff.h>
#endif
#undef ZORBEL_KEEP_SYSTEM_NAMES
