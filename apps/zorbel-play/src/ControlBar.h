// The control bar under the media: a seek bar, buttons and a volume slider, drawn by itself. Each
// button posts its command id to the parent as WM_COMMAND; the seek bar and the volume slider send
// WM_CTRL_SEEK and WM_CTRL_VOLUME while they are clicked or dragged. Which controls show depends on
// the medium (SetMedium): a photo has no seek bar, time, volume or playback buttons, audio no zoom.
// Resting the pointer on a button shows its tooltip. A further control (such as equaliser sliders)
// is one more entry in a button order and the layout.
#pragma once

#include <vector>

#include "DrawnWnd.h"
#include "KeyBindings.h"
#include "TipWnd.h"


// Sent to the parent: wParam the new position in thousandths of the duration.
#define WM_CTRL_SEEK (WM_APP + 20)
// Sent to the parent: wParam the new volume in hundredths of a decibel plus 10000 (0..10000).
#define WM_CTRL_VOLUME (WM_APP + 21)

class CControlBar : public CDrawnWnd {
public:
    CControlBar();

    BOOL Create(CWnd* pParent, UINT nID);
    static int Height() { return 64; }
    // The narrowest bar in which every medium's buttons and the volume slider fit side by side.
    static int MinimumWidth();

    // The controls of a medium: 0 none, 2 photo (bAnimated: with play and pause), 3 video, 4 audio
    // or ringtone.
    void SetMedium(int nMediaType, bool bAnimated);
    bool HasButton(UINT nID) const { return !ButtonRect(nID).IsRectEmpty(); }
    bool HasSeekBar() const { return m_bTimeline; }
    // The tooltip of a button, and the tip window (shown after the pointer rests on a button).
    static CString TipText(UINT nID);
    CTipWnd& Tip() { return m_wndTip; }

    void SetPosition(LONGLONG llPos, LONGLONG llDuration);
    void SetPlaying(bool bPlaying);
    void SetVolume(long lVolume, bool bMute);
    void SetStatus(const CString& strStatus);
    const CString& GetStatus() const { return m_strStatus; }
    // Where the parts are, in the bar's client coordinates.
    CRect ButtonRect(UINT nID) const;
    CRect SeekRect() const { return m_rcSeek; }
    CRect VolumeRect() const { return m_rcVolume; }
    // The position the bar shows.
    LONGLONG ShownPosition() const { return m_llPos; }

protected:
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnSize(UINT nType, int cx, int cy);
    void OnTimer(UINT_PTR nIDEvent);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct Button {
        UINT nID;
        CRect rc;
    };
    void Layout();
    void DrawGlyph(CDC& dc, const Button& b);
    void SeekTo(int x);
    void VolumeTo(int x);
    void HoverAt(CPoint point);
    void ShowTip();
    // The time under the pointer over the seek bar as the tip; false (and that tip gone) elsewhere.
    bool ShowSeekTip(CPoint point);
    static CString FormatTime(LONGLONG llPos);

    std::vector<Button> m_buttons;
    CRect m_rcSeek;
    CRect m_rcVolume;
    CRect m_rcTime;
    CRect m_rcStatus;
    LONGLONG m_llPos = 0;
    LONGLONG m_llDuration = 0;
    bool m_bPlaying = false;
    long m_lVolume = 0;
    bool m_bMute = false;
    int m_nDrag = 0;   // 0 none, 1 seek bar, 2 volume slider
    CString m_strStatus;
    int m_nMediaType = 0;
    bool m_bAnimated = false;
    bool m_bTimeline = false;   // seek bar, time and volume shown
    UINT m_nHover = 0;          // the button under the pointer
    bool m_bTracking = false;   // a mouse-leave report is asked for
    bool m_bSeekTip = false;    // the tip shows the time under the pointer
    CTipWnd m_wndTip;
};
