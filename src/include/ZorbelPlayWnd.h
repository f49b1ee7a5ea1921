/// \file
/// The exported host window CZorbelPlayWnd: one child window in which a single media file is
/// shown or played.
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

/// \brief The host window: one child window of the application in which a single media file is
/// shown or played.
///
/// The application constructs one, creates it as a child of one of its windows with
/// CWnd::Create, hands it a file with a media type code (SetMediaFile) and drives it through the
/// members below. Inside it owns a video player, an audio player (never shown), a photo window
/// and, on demand, a visualization window, and shows at most one of them over its client area.
/// It reports back only by window messages: see UM_RBUTTON_NOTIFY, UM_MOUSE_RECT and
/// UM_GRAPH_NOTIFY, and the ESC command of SetESCKeyMSGID.
///
/// Every member runs on the user-interface thread that created the window. Control operations
/// return fixed values whatever the players did (0, or 1 for SetMute, SetMusicCaption and
/// CleanMedia); an operation whose media type selects no existing child does nothing and returns
/// that value, or 0 for a query. The one failure report is GetErrorCode.
///
/// Media type codes (ZORBEL_MEDIA_PHOTO and the others): 2 photo, 3 video, 4 audio or ringtone,
/// 5 the video player without loading a file; any other value selects no child.
class ZORBEL_API CZorbelPlayWnd : public CWnd {
    DECLARE_DYNAMIC(CZorbelPlayWnd)

public:
    /// Sets the defaults (media type 3, zoom 1.0, visualization sample index 1) and binds the
    /// ringtone emulator plug-in. The window itself is made by CWnd::Create.
    CZorbelPlayWnd();
    /// Deletes the video player, the audio player, the photo window and the visualization window,
    /// in that order; no drawing thread of the visualization runs once it returns.
    ~CZorbelPlayWnd() override;

    // Media selection, play and stop.
    /// \brief Opens a file in the child that the media type selects and shows that child.
    ///
    /// Hides the children, stops and releases both players, stores the path and the type, then
    /// opens the file: type 3 in the video player; type 4 in the audio player, as a ringtone when
    /// the extension is .mid, .midi, .mmf or .pmd (any case), with the visualization window shown
    /// (audio view type 0) or the audio view file in the video player; type 2 in the photo window.
    /// A ".smi" file of the same name beside a video is shown as its subtitles. Before the window
    /// is created only the type and the path are stored. An empty path, type 5 or another type
    /// opens and shows nothing.
    /// \param strPath the file, UTF-16.
    /// \param nMediaType 2 photo, 3 video, 4 audio or ringtone, 5 video player without a file.
    /// \return 0 always; a file that cannot be opened is reported by GetErrorCode.
    int SetMediaFile(CString strPath, int nMediaType);
    /// Sets the media type without opening, showing or hiding anything (before creation: type 4
    /// makes the window create the visualization window at once).
    void SetDefaultType(int nMediaType);
    /// What is shown while audio plays, from the next SetMediaFile on: 0 the bar spectrum
    /// (default), any other value the picture or video named by SetAudioViewFile.
    void SetAudioViewType(int nType);
    /// The picture or video file shown in the video player while audio plays, with an audio view
    /// type other than 0; it is shown, not played. Takes effect at the next SetMediaFile of type 4.
    void SetAudioViewFile(CString strPath);
    /// The visualization's background and bar bitmaps as handles; the visualization window takes
    /// ownership. Stored only: they reach the window when the host creates it.
    void SetVisualImages(HBITMAP hBack, HBITMAP hBar);
    /// The visualization's background and bar bitmaps as resource ids of the application. Stored
    /// only: they reach the window when the host creates it.
    void SetVisualImages(UINT nBackID, UINT nBarID);
    /// The spectrum's bars: 0 wide (default), 1 narrow without peaks. Stored for the
    /// visualization window the host creates next.
    void SetVisualGridIndex(int nIndex);
    /// Samples per spectrum frame: 0 to 3 for 32, 64 (default), 128 or 256. Stored for the
    /// visualization window the host creates next.
    void SetVisualSampleIndex(int nIndex);
    /// Toggles the selected player: a stopped or paused player plays, a playing one pauses; a
    /// photo's animation starts. For audio with the spectrum shown, the drawing follows.
    /// \return 0 always.
    int MediaPlay();
    /// Stops the selected player (back to the start) or a photo's animation.
    /// \return 0 always.
    int MediaStop();
    /// Releases the file the player of media type 3 or 4 holds and clears the stored path; a photo
    /// stays on screen, no window is hidden or shown.
    /// \return 1 always.
    int CleanMedia();
    /// \return 1 while the player of the media type (the video player for 3 and 5, the audio
    /// player for 4) is running, else 0.
    int IsPlaying();
    /// \brief The error code of the last SetMediaFile of the current media type.
    ///
    /// For video and audio (media types 3 and 4), the player's code:
    /// | Code | Meaning |
    /// |---|---|
    /// | 0 | the file opened (also for media types without a code) |
    /// | 1 | the file is missing, a folder, not a regular file, or cannot be read |
    /// | 2 | no source reads the file's format; for a ringtone, the file does not load |
    /// | 3 | the file opened, but none of its streams could be rendered |
    /// | 4 | the filter graph itself could not be created |
    ///
    /// For a photo (media type 2), one of the ZORBEL_PHOTO_ERROR_ values of ZorbelTypes.h.
    /// \return the video player's code for type 3, the audio player's for type 4, the photo's for
    ///         type 2, else 0.
    unsigned long GetErrorCode();
    /// \return the length of the open file in 100-nanosecond units (the audio player's for media
    /// type 4, else the video player's); 0 without a file.
    LONGLONG GetDuration();
    /// Seeks the player of the media type (audio for 4, else video) to a position in
    /// 100-nanosecond units.
    /// \return 0 always.
    int SetCurrentPos(LONGLONG llPos);
    /// \return the path given to the last SetMediaFile, empty after CleanMedia.
    CString GetMediaFilePath();
    /// \return 1 when the current audio file is a ringtone (.mid, .midi, .mmf, .pmd), else 0.
    int IsMmfFormat();

    // Layout, zoom and full screen.
    /// Lays the children over the whole client area (the spectrum too while it shows audio) and
    /// places the video anew; nothing while the client area is empty.
    void RecalcLayout();
    /// Fits the photo (type 2) or the video (types 3 and 5) into the window, keeping its aspect
    /// ratio; the stored zoom factor is not changed.
    /// \param bFit not used.
    /// \return 0 always.
    int FitWindow(bool bFit);
    /// Zooms the photo (type 2) or the video (types 3 and 5) by a factor of its own size and
    /// stores the factor for GetZoomScale whatever the media type.
    /// \return the zoomed size (each side truncated), or (0, 0) when nothing was zoomed.
    CSize SetZoomScale(double dScale);
    /// \return the last factor given to SetZoomScale (1.0 at first), not necessarily the one in
    /// effect.
    double GetZoomScale();
    /// A photo zoomed to a factor with the picture point under ptAnchor (host client coordinates)
    /// kept in place; other media zoom as SetZoomScale does.
    /// \return the zoomed size, as SetZoomScale gives it.
    CSize ZoomAtPoint(double dScale, CPoint ptAnchor);
    /// \return the factor the photo is drawn at now, fitted or zoomed; for other media
    /// GetZoomScale.
    double GetViewScale();
    /// Tells the host that the application made it full screen (non-zero) or normal (0); the
    /// application sizes the window itself. Entering fits the video or photo and saves its view;
    /// leaving restores it. In full screen ESC posts the command of SetESCKeyMSGID, the left
    /// button no longer drags the main window and UM_MOUSE_RECT reports the mouse rectangle.
    void FullScreenView(int nFullScreen);

    // Input and notification settings.
    /// The command id posted as WM_COMMAND (wParam the id, lParam 0) to the application's main
    /// window when ESC is pressed in full screen; 0 (default) posts nothing.
    /// \return 0 always.
    int SetESCKeyMSGID(UINT nID);
    /// The rectangle, in the host's client coordinates, whose entering and leaving by the pointer
    /// in full screen are sent to the parent as UM_MOUSE_RECT.
    void SetMouseEventRect(CRect rc);
    /// The window that receives UM_GRAPH_NOTIFY position updates (wParam 1) and, for audio, the
    /// open report (wParam 2). It goes to the player of the current media type only: the audio
    /// player while the type is 4, else the video player; call it again after changing between
    /// audio and the other types.
    void SetControlWnd(CWnd* pWnd);

    // Control operations.
    /// Sets the volume of both players, kept for the files opened later too.
    /// \param lVolume hundredths of a decibel, 0 (loudest) to -10000 (silent); values at or below
    /// -3000 are stored as -10000, values above 0 as 0.
    /// \return 0 always.
    int SetVolumn(long lVolume);
    /// \return the volume as the audio player stored it (the video player's without an audio
    /// player); 0 before the window is created.
    long GetVolumn();
    /// Mutes or unmutes the player of media type 3 or 4; other types are not affected.
    /// \return 1 always.
    int SetMute(bool bMute);
    /// The video player's balance, -10000 (left only) to 10000 (right only), 0 centred; audio
    /// files play centred.
    void SetSoundBalance(long lBalance);
    /// Playback speed of the player of media type 3 or 4 as a factor, 1.0 normal; a ringtone's
    /// tempo follows it within 70 % to 130 %.
    /// \return 0 always.
    int SetSpeed(float fSpeed);
    /// \return 1 when the player of media type 3 or 4 accepted a rate of 1.5 at its open, else 0.
    int CanSpeedUp();
    /// Sets the ten-band equaliser of both players' sound.
    /// \param pfFreq centre frequencies in Hz (80 to 16000), one per band.
    /// \param pfGain gains in half-decibel steps (the entry 10 is +5 dB), one per band.
    /// \param nCount the number of bands given; at most ten are read. Null arrays change nothing.
    /// \return 0 always.
    int SetEQParam(float* pfFreq, float* pfGain, int nCount);
    /// Shows or hides the video's SAMI subtitles.
    /// \return 0 always.
    int SetEnableSubtitle(bool bShow);
    /// The subtitles' source file and text style (see zorbel_subtitle_style); a null pointer
    /// changes nothing.
    /// \return 0 always.
    int SetSubtitleFont(zorbel_subtitle_style* pStyle);
    /// The number of language classes that the subtitle file in use declares (its \<STYLE\> block),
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
    /// Stores the audio player's music caption switch; nothing is drawn for it.
    /// \return 1 always.
    int SetMusicCaption(bool bShow);
    /// Brightness, contrast and saturation of a playing video (media type 3); 0 leaves each as the
    /// video has it.
    /// \param pnValues the three values in that order.
    /// \param nCount the number of values; fewer than three change nothing.
    /// \return 0 always.
    int SetVideoEffect(int* pnValues, int nCount);
    /// Turns the photo (media type 2) by a multiple of 90 degrees, clockwise for positive values;
    /// other angles change nothing.
    /// \return 0 always.
    int RotateView(int nDegree);
    /// Mirrors the photo (media type 2) top to bottom.
    /// \return 0 always.
    int FlipVert();
    /// Mirrors the photo (media type 2) left to right.
    /// \return 0 always.
    int FlipHorz();
    /// Fills a zorbel_photo_info with the shown photo's path, size and dates (media type 2).
    /// \param pInfo a zorbel_photo_info.
    /// \return 1 when the record was filled, 0 otherwise (it is then left as it was).
    int GetPhotoInfo(void* pInfo);
    /// What is drawn behind the transparent parts of a photo (a PNG, WebP, TIFF, BMP or icon with an
    /// alpha channel or mask): an RGB colour, black by default, or
    /// ZORBEL_PHOTO_BACKGROUND_CHECKERBOARD. Kept for the photos opened after it; acts whatever the
    /// media type. A picture without transparency is drawn the same whatever the choice.
    /// \return 1 when set, 0 for a value that is neither an RGB colour nor the checkerboard.
    int SetPhotoBackground(COLORREF clrBackground);
    /// \return 1 when the shown photo (media type 2) is an animated GIF, else 0.
    int IsAnimate();
    /// How the photo window scales the picture at its next paint: smoothly (true) or fast (false).
    /// A resize makes it smooth again, and after each paint it is smooth in full screen and fast
    /// otherwise. Acts whatever the media type.
    void SetRedraw(bool bRedraw);

    /// \return the length of a ringtone file in milliseconds; 0 when the emulator cannot start or
    /// the file does not load, a negative value when the emulator itself fails. Needs no window.
    static long GetMmfDuration(CString strPath);

    /// Passes ESC key-downs and the mouse moves and left-button messages meant for the host or any
    /// of its children on to the parent window (sent, same wParam and lParam).
    /// \return FALSE for key-downs, else the default pre-translation's result.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Message handlers.
    /// WM_CREATE: creates the video player, the photo window and the hidden audio player (and the
    /// visualization window for media type 4). \return 0, or -1 when the default handling fails.
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    /// WM_SIZE: lays the children out again.
    void OnSize(UINT nType, int cx, int cy);
    /// WM_PAINT: fills the client area black through an off-screen DC (the children clip it).
    void OnPaint();
    /// WM_ERASEBKGND: nothing is erased (OnPaint covers it). \return 1.
    BOOL OnEraseBkgnd(CDC* pDC);
    /// WM_MOVE: places the video anew.
    void OnMove(int x, int y);
    /// WM_RBUTTONDOWN: sends UM_RBUTTON_NOTIFY (wParam 2, lParam 0) to the parent.
    void OnRButtonDown(UINT nFlags, CPoint point);
    /// WM_MOUSEMOVE: in full screen, sends UM_MOUSE_RECT when the pointer enters or leaves the
    /// mouse rectangle.
    void OnMouseMove(UINT nFlags, CPoint point);
    /// WM_KEYDOWN: ESC in full screen posts the command of SetESCKeyMSGID to the main window.
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    /// UM_GRAPH_NOTIFY from a player: an open report (wParam 2) of audio is sent on to the audio
    /// player's control window. \return 1.
    LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);
    /// WM_LBUTTONDOWN: outside full screen, sends WM_NCLBUTTONDOWN with HTCAPTION to the main
    /// window, so the application's window follows the mouse.
    void OnLButtonDown(UINT nFlags, CPoint point);
    /// WM_LBUTTONUP: the default handling.
    void OnLButtonUp(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

public:
    /// The photo window (control id 1), made by OnCreate; owned.
    CPhotoPlayWnd* m_pPhotoWnd;
    /// The video player (control id 0), made by OnCreate; owned.
    CMPPlayWnd* m_pVideoWnd;
    /// The audio player (control id 2, never shown), made by OnCreate; owned.
    CMPPlayWnd* m_pAudioWnd;
    /// The visualization window (control id 3), made when audio first needs it; owned.
    CVsualizationWnd* m_pVisualWnd;
    /// 1 when the video player renders through the Video Mixing Renderer 9 (system version 6).
    BOOL m_bUseVMR9;
    /// The audio view type of SetAudioViewType (0 the spectrum).
    int m_nAudioViewType;
    /// The current media type code (3 at first).
    int m_nMediaType;
    /// 1 when the current audio file is a ringtone (IsMmfFormat).
    BOOL m_bMmfFormat;
    /// The current file's path (GetMediaFilePath).
    CString m_strMediaFile;
    /// The mouse rectangle of SetMouseEventRect, in client coordinates.
    CRect m_rcMouseEvent;
    /// Whether the last UM_MOUSE_RECT said the pointer was inside.
    BOOL m_bMouseInRect;
    /// The full-screen switch of FullScreenView.
    BOOL m_bFullScreen;
    /// The zoom factor saved on entering full screen.
    double m_dSavedZoom;
    /// The last factor given to SetZoomScale (GetZoomScale).
    double m_dZoomScale;
    /// The command id of SetESCKeyMSGID (0 none).
    UINT m_nESCKeyMSGID;
    /// The file of SetAudioViewFile.
    CString m_strAudioViewFile;
    /// The background bitmap's resource id of SetVisualImages.
    UINT m_nVisualBackID;
    /// The bar bitmap's resource id of SetVisualImages.
    UINT m_nVisualBarID;
    /// The background bitmap handle of SetVisualImages.
    HBITMAP m_hVisualBack;
    /// The bar bitmap handle of SetVisualImages.
    HBITMAP m_hVisualBar;
    /// The grid index of SetVisualGridIndex (0 at first).
    int m_nVisualGridIndex;
    /// The sample index of SetVisualSampleIndex (1 at first).
    int m_nVisualSampleIndex;

private:
    void CreateVisualWnd(bool bFromCreate);
    // Full screen: tells the parent when the pointer (host client point) enters or leaves the
    // mouse rectangle.
    void TrackMouseRect(CPoint point);
};

/// Shows the text of a DirectShow error in a message box (nothing for hr >= 0).
ZORBEL_API void ShowError(long hr);

#ifndef ZORBEL_KEEP_SYSTEM_NAMES
#include <zp/SystemNamesOff.h>
#endif
#undef ZORBEL_KEEP_SYSTEM_NAMES
