// The drawn control bar: layout, glyphs, and the seek and volume drags.
#include "ControlBar.h"

#include "VolumeCurve.h"

#include <algorithm>

namespace {
const COLORREF kBack = RGB(32, 32, 36);
const COLORREF kFace = RGB(58, 58, 66);
const COLORREF kInk = RGB(230, 230, 230);
const COLORREF kAccent = RGB(64, 160, 255);
const COLORREF kTrack = RGB(80, 80, 88);
// The largest button size and the space after it; together they cap the pitch in Layout at 32.
const int kButton = 28;
const int kGap = 4;

// The tip timer starts when the pointer enters a button and is stopped at its first tick.
const UINT_PTR kTipTimer = 1;
const UINT kTipDelayMs = 500;

// The buttons of each medium, in their order on the bar.
const std::vector<UINT>& ButtonOrder(int nMediaType, bool bAnimated) {
    static const std::vector<UINT> video = {ID_CTRL_PLAYPAUSE, ID_CTRL_STOP,      ID_CTRL_SEEK_BACK, ID_CTRL_SEEK_FORWARD,
                                            ID_CTRL_MUTE,      ID_CTRL_EQ_NEXT,   ID_CTRL_SUBTITLES, ID_CTRL_ZOOM_OUT,
                                            ID_CTRL_ZOOM_IN,   ID_CTRL_FIT,       ID_CTRL_FULLSCREEN, ID_CTRL_PREV_FILE,
                                            ID_CTRL_NEXT_FILE, ID_CTRL_OPEN};
    static const std::vector<UINT> audio = {ID_CTRL_PLAYPAUSE, ID_CTRL_STOP,       ID_CTRL_SEEK_BACK, ID_CTRL_SEEK_FORWARD,
                                            ID_CTRL_MUTE,      ID_CTRL_EQ_NEXT,    ID_CTRL_FULLSCREEN, ID_CTRL_PREV_FILE,
                                            ID_CTRL_NEXT_FILE, ID_CTRL_OPEN};
    static const std::vector<UINT> photo = {ID_CTRL_PREV_FILE, ID_CTRL_NEXT_FILE, ID_CTRL_ZOOM_OUT, ID_CTRL_ZOOM_IN,
                                            ID_CTRL_FIT,       ID_CTRL_ROTATE,    ID_CTRL_FLIP_H,   ID_CTRL_FLIP_V,
                                            ID_CTRL_INFO,      ID_CTRL_FULLSCREEN, ID_CTRL_OPEN};
    // Play and pause in front of the photo buttons. It is built from the photo list, so it must
    // stay below that definition, and a button added there appears here too.
    static const std::vector<UINT> animation = [] {
        std::vector<UINT> v = {ID_CTRL_PLAYPAUSE};
        v.insert(v.end(), photo.begin(), photo.end());
        return v;
    }();
    static const std::vector<UINT> none = {ID_CTRL_OPEN, ID_CTRL_FULLSCREEN};
    // Only type 2 looks at bAnimated; unknown types get the same short list as no medium.
    switch (nMediaType) {
    case 2: return bAnimated ? animation : photo;
    case 3: return video;
    case 4: return audio;
    default: return none;
    }
}
// The narrowest button pitch that still shows a glyph in full.
const int kMinPitch = 22;
}  // namespace

// Uses the longest button order with the smallest pitch, the 8 pixel margins, the narrow slider
// and the gaps after it. Video has the most buttons, 14, which gives 16 + 14 * 22 + 60 + 8 = 392.
// The sum mirrors the pitch formula in Layout, so the two must change together.
int CControlBar::MinimumWidth() {
    size_t nMost = 0;
    for (int nType : {0, 2, 3, 4})
        for (bool bAnimated : {false, true}) nMost = std::max(nMost, ButtonOrder(nType, bAnimated).size());
    return 16 + static_cast<int>(nMost) * kMinPitch + 60 + 2 * kGap;
}

BEGIN_MESSAGE_MAP(CControlBar, CDrawnWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

// The width of 10 is only a start value; OnSize lays the bar out again at each new size. The
// result is that of the tip window, so the call also fails when only the tip cannot be made.
BOOL CControlBar::Create(CWnd* pParent, UINT nID) {
    if (!CreateDrawn(pParent, u"Controls", WS_VISIBLE, CRect(0, 0, 10, Height()), nID)) return FALSE;
    // The tip is a sibling, so it can show above the bar over the media.
    return m_wndTip.Create(pParent);
}

void CControlBar::SetMedium(int nMediaType, bool bAnimated) {
    // An unchanged medium is skipped only once buttons exist, so a first call with the default
    // values still gets its layout.
    if (nMediaType == m_nMediaType && bAnimated == m_bAnimated && !m_buttons.empty()) return;
    m_nMediaType = nMediaType;
    m_bAnimated = bAnimated;
    // The hovered button may not exist for the new medium. If the tip timer is still running,
    // ShowTip finds no rectangle for id 0 and shows nothing.
    m_nHover = 0;
    m_wndTip.Hide();
    // Before the window exists only the medium is stored; OnSize does the layout later.
    if (m_hWnd) {
        Layout();
        Invalidate(FALSE);
    }
}

// An id without a label gives an empty string. A new button needs a case here as well as in
// ButtonOrder and DrawGlyph.
CString CControlBar::TipText(UINT nID) {
    const char16_t* label = u"";
    switch (nID) {
    case ID_CTRL_PLAYPAUSE: label = u"Play or pause"; break;
    case ID_CTRL_STOP: label = u"Stop"; break;
    case ID_CTRL_SEEK_BACK: label = u"Back 10 seconds"; break;
    case ID_CTRL_SEEK_FORWARD: label = u"On 10 seconds"; break;
    case ID_CTRL_MUTE: label = u"Mute"; break;
    case ID_CTRL_EQ_NEXT: label = u"Next equaliser preset"; break;
    case ID_CTRL_SUBTITLES: label = u"Subtitles on or off"; break;
    case ID_CTRL_ZOOM_OUT: label = u"Zoom out"; break;
    case ID_CTRL_ZOOM_IN: label = u"Zoom in"; break;
    case ID_CTRL_FIT: label = u"Fit to the window"; break;
    case ID_CTRL_ROTATE: label = u"Rotate 90 degrees"; break;
    case ID_CTRL_FLIP_H: label = u"Flip left and right"; break;
    case ID_CTRL_FLIP_V: label = u"Flip top and bottom"; break;
    case ID_CTRL_FULLSCREEN: label = u"Full screen"; break;
    case ID_CTRL_INFO: label = u"Photo information"; break;
    case ID_CTRL_PREV_FILE: label = u"Previous file"; break;
    case ID_CTRL_NEXT_FILE: label = u"Next file"; break;
    case ID_CTRL_OPEN: label = u"Open a file"; break;
    default: return CString();
    }
    return CString(TipItemText(label, nID).c_str());
}

void CControlBar::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    Layout();
}

// Row one: the seek bar and the elapsed / total time at its right (media with a time line). Row
// two: the buttons with the volume slider after the mute button, then the status text. Narrow
// windows get smaller buttons.
void CControlBar::Layout() {
    CRect rc;
    GetClientRect(&rc);
    const std::vector<UINT>& order = ButtonOrder(m_nMediaType, m_bAnimated);
    m_bTimeline = m_nMediaType == 3 || m_nMediaType == 4;
    const int timeWidth = 110;
    if (m_bTimeline) {
        m_rcSeek = CRect(8, 6, rc.right - 8 - timeWidth, 18);
        // Keeps the seek bar at least 40 wide, so it stays usable and its width can be divided by,
        // even in a very narrow window.
        if (m_rcSeek.right < m_rcSeek.left + 40) m_rcSeek.right = m_rcSeek.left + 40;
        m_rcTime = CRect(m_rcSeek.right + 8, 0, rc.right - 4, 24);
    } else {
        m_rcSeek = m_rcTime = CRect(0, 0, 0, 0);
    }
    m_rcVolume = CRect(0, 0, 0, 0);
    const int nButtons = static_cast<int>(order.size());
    // The volume slider belongs to the mute button: a button order without that button gets no
    // slider and reserves no room for one.
    const bool bVolume = std::find(order.begin(), order.end(), static_cast<UINT>(ID_CTRL_MUTE)) != order.end();
    const int sliderWidth = !bVolume ? 0 : rc.Width() < 640 ? 60 : 90;
    // Shares out the width left after the margins, the slider and its two gaps. A video bar 500
    // wide gives (500 - 16 - 60 - 8) / 14 = 29, so buttons of 25; one 640 wide gives 37, which is
    // cut to 32. Below the minimum pitch the buttons run past the right edge instead of shrinking
    // further.
    int pitch = nButtons ? (rc.Width() - 16 - sliderWidth - 2 * kGap) / nButtons : kButton + kGap;
    if (pitch > kButton + kGap) pitch = kButton + kGap;
    if (pitch < kMinPitch) pitch = kMinPitch;
    const int size = pitch - kGap;
    m_buttons.clear();
    int x = 8;
    // Centres smaller buttons in the 28 pixel row: a size of 25 moves them down by 1.
    const int y = 26 + (kButton - size) / 2;
    for (UINT id : order) {
        m_buttons.push_back({id, CRect(x, y, x + size, y + size)});
        x += pitch;
        if (id == ID_CTRL_MUTE) {
            // The slider is 8 high and centred on the buttons. It starts where the next button
            // would have been, and x then moves past it.
            m_rcVolume = CRect(x, y + size / 2 - 4, x + sliderWidth, y + size / 2 + 4);
            x += sliderWidth + 2 * kGap;
        }
    }
    // In a narrow bar this can have a negative width: at 392 it runs from 388 to 384. OnPaint
    // leaves the text out then.
    m_rcStatus = CRect(x + kGap, 26, rc.right - 8, 26 + kButton);
    // Without a time line the status text has the whole first row too.
    if (!m_bTimeline) m_rcStatus = CRect(8, 0, rc.right - 8, 24);
}

// An empty rectangle means that the current medium lacks the button; HasButton and ShowTip rely on
// that.
CRect CControlBar::ButtonRect(UINT nID) const {
    for (const Button& b : m_buttons)
        if (b.nID == nID) return b.rc;
    return CRect(0, 0, 0, 0);
}

void CControlBar::SetPosition(LONGLONG llPos, LONGLONG llDuration) {
    // Repeated reports of the same position cost no repaint, and a changed one repaints only the
    // seek bar and the time.
    if (llPos == m_llPos && llDuration == m_llDuration) return;
    m_llPos = llPos;
    m_llDuration = llDuration;
    if (m_hWnd) {
        InvalidateRect(&m_rcSeek, FALSE);
        InvalidateRect(&m_rcTime, FALSE);
    }
}

void CControlBar::SetPlaying(bool bPlaying) {
    if (bPlaying == m_bPlaying) return;
    m_bPlaying = bPlaying;
    // In each button order that has the play button it comes first, so index 0 is the one whose
    // glyph changes.
    if (m_hWnd && !m_buttons.empty()) InvalidateRect(&m_buttons[0].rc, FALSE);
}

void CControlBar::SetVolume(long lVolume, bool bMute) {
    m_lVolume = lVolume;
    m_bMute = bMute;
    if (m_hWnd) Invalidate(FALSE);
}

void CControlBar::SetStatus(const CString& strStatus) {
    m_strStatus = strStatus;
    if (m_hWnd) InvalidateRect(&m_rcStatus, FALSE);
}

// Positions count 10,000,000 units a second: 750,000,000 is 75 seconds and shows as 1:15. Minutes
// are not carried into hours, so 3725 seconds show as 62:05. Negative positions show as 0:00.
CString CControlBar::FormatTime(LONGLONG llPos) {
    if (llPos < 0) llPos = 0;
    LONGLONG s = llPos / 10000000;
    CString str;
    str.Format(u"%d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
    return str;
}

void CControlBar::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, kBack);

    // Seek bar: track, elapsed part and the knob.
    if (m_bTimeline) dc.FillSolidRect(&m_rcSeek, kTrack);
    if (m_bTimeline && m_llDuration > 0) {
        // A position outside the duration is held at the nearer end, so the knob stays on the
        // track. The duration is above 0 here, which the division needs.
        LONGLONG pos = m_llPos < 0 ? 0 : (m_llPos > m_llDuration ? m_llDuration : m_llPos);
        // The product is computed in 64 bits because the position is a LONGLONG; only the
        // quotient, at most the bar's width, is narrowed to int.
        int w = static_cast<int>(m_rcSeek.Width() * pos / m_llDuration);
        dc.FillSolidRect(m_rcSeek.left, m_rcSeek.top, w, m_rcSeek.Height(), kAccent);
        dc.FillSolidRect(m_rcSeek.left + w - 3, m_rcSeek.top - 3, 6, m_rcSeek.Height() + 6, kInk);
    }

    for (const Button& b : m_buttons) {
        dc.FillSolidRect(&b.rc, kFace);
        DrawGlyph(dc, b);
    }

    // Volume slider.
    if (!m_rcVolume.IsRectEmpty()) {
        dc.FillSolidRect(&m_rcVolume, kTrack);
        int vw = m_rcVolume.Width() * CVolumeCurve::PercentFromLevel(m_lVolume) / 100;
        // When muted, the filled part takes the track's colour and seems to vanish, while the knob
        // still marks the volume that is kept.
        dc.FillSolidRect(m_rcVolume.left, m_rcVolume.top, vw, m_rcVolume.Height(), m_bMute ? kTrack : kAccent);
        dc.FillSolidRect(m_rcVolume.left + vw - 2, m_rcVolume.top - 4, 4, m_rcVolume.Height() + 8, kInk);
    }

    // Elapsed and total time beside the seek bar, the status text after the buttons.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kInk);
    if (m_bTimeline) DrawLine(dc, FormatTime(m_llPos) + u" / " + FormatTime(m_llDuration), m_rcTime, DT_RIGHT);
    if (!m_strStatus.IsEmpty() && m_rcStatus.Width() > 0) DrawLine(dc, m_strStatus, m_rcStatus);
}

// Glyphs from filled rectangles only, so they look the same on every surface.
void CControlBar::DrawGlyph(CDC& dc, const Button& b) {
    const CRect& r = b.rc;
    // All glyphs are placed around the button's centre with fixed sizes; they do not shrink with
    // the button, which is why the pitch has a lower limit.
    const int cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
    auto box = [&](int x, int y, int w, int h) { dc.FillSolidRect(x, y, w, h, kInk); };
    // Draws one-pixel columns from the tall left edge to the tip. Each second column starts one
    // pixel lower and is two shorter: with size 14 the first is 14 high and the last 14 - 12 = 2.
    auto triangleRight = [&](int x, int y, int size) {
        for (int i = 0; i < size; ++i) box(x + i, y + i / 2, 1, size - i / 2 * 2);
    };
    // The mirror image: x is the tall right edge and the columns go left from it.
    auto triangleLeft = [&](int x, int y, int size) {
        for (int i = 0; i < size; ++i) box(x - i, y + i / 2, 1, size - i / 2 * 2);
    };
    switch (b.nID) {
    case ID_CTRL_PLAYPAUSE:
        if (m_bPlaying) {
            box(cx - 6, cy - 7, 4, 14);
            box(cx + 2, cy - 7, 4, 14);
        } else {
            triangleRight(cx - 5, cy - 7, 14);
        }
        break;
    case ID_CTRL_STOP: box(cx - 6, cy - 6, 12, 12); break;
    case ID_CTRL_MUTE:
        box(cx - 8, cy - 3, 4, 6);
        // The speaker's cone: six columns that grow by one pixel at the top and bottom each, from
        // 6 to 16 high.
        for (int i = 0; i < 6; ++i) box(cx - 4 + i, cy - 3 - i, 1, 6 + 2 * i);
        // A falling diagonal at the right of the speaker marks the muted state.
        if (m_bMute)
            for (int i = 0; i < 8; ++i) box(cx + 3 + i, cy - 4 + i, 2, 2);
        break;
    case ID_CTRL_SEEK_BACK:
        triangleLeft(cx - 4, cy - 6, 12);
        triangleLeft(cx + 4, cy - 6, 12);
        break;
    case ID_CTRL_SEEK_FORWARD:
        triangleRight(cx - 8, cy - 6, 12);
        triangleRight(cx, cy - 6, 12);
        break;
    case ID_CTRL_PREV_FILE:
        box(cx - 7, cy - 6, 2, 12);
        triangleLeft(cx + 5, cy - 6, 12);
        break;
    case ID_CTRL_NEXT_FILE:
        triangleRight(cx - 5, cy - 6, 12);
        box(cx + 5, cy - 6, 2, 12);
        break;
    case ID_CTRL_OPEN:
        // A folder: the tab, then the body.
        box(cx - 8, cy - 6, 7, 2);
        box(cx - 8, cy - 4, 16, 2);
        box(cx - 8, cy - 4, 2, 11);
        box(cx + 6, cy - 4, 2, 11);
        box(cx - 8, cy + 5, 16, 2);
        break;
    case ID_CTRL_EQ_NEXT:
        box(cx - 8, cy - 2, 3, 9);
        box(cx - 3, cy - 7, 3, 14);
        box(cx + 2, cy - 4, 3, 11);
        box(cx + 7, cy - 1, 3, 8);
        break;
    case ID_CTRL_SUBTITLES:
        box(cx - 9, cy + 1, 18, 3);
        box(cx - 6, cy + 6, 12, 3);
        break;
    case ID_CTRL_ZOOM_OUT: box(cx - 7, cy - 1, 14, 3); break;
    case ID_CTRL_ZOOM_IN:
        box(cx - 7, cy - 1, 14, 3);
        box(cx - 1, cy - 7, 3, 14);
        break;
    case ID_CTRL_FIT:
        box(cx - 8, cy - 6, 16, 2);
        box(cx - 8, cy + 5, 16, 2);
        box(cx - 8, cy - 6, 2, 12);
        box(cx + 6, cy - 6, 2, 12);
        break;
    case ID_CTRL_ROTATE:
        box(cx - 7, cy - 7, 12, 2);
        box(cx + 3, cy - 7, 2, 12);
        box(cx - 7, cy - 7, 2, 14);
        box(cx - 7, cy + 5, 6, 2);
        break;
    case ID_CTRL_FLIP_H:
        box(cx - 1, cy - 8, 2, 16);
        triangleRight(cx + 2, cy - 5, 8);
        break;
    case ID_CTRL_FLIP_V:
        box(cx - 8, cy - 1, 16, 2);
        box(cx - 4, cy + 2, 8, 5);
        break;
    case ID_CTRL_FULLSCREEN:
        box(cx - 8, cy - 8, 6, 2);
        box(cx - 8, cy - 8, 2, 6);
        box(cx + 2, cy - 8, 6, 2);
        box(cx + 6, cy - 8, 2, 6);
        box(cx - 8, cy + 6, 6, 2);
        box(cx - 8, cy + 2, 2, 6);
        box(cx + 2, cy + 6, 6, 2);
        box(cx + 6, cy + 2, 2, 6);
        break;
    case ID_CTRL_INFO:
        box(cx - 1, cy - 7, 3, 3);
        box(cx - 1, cy - 2, 3, 9);
        break;
    default: break;
    }
}

void CControlBar::SeekTo(int x) {
    // A medium without a time line has an empty seek bar. The check prevents a division by zero,
    // also when the medium changes in the middle of a drag.
    if (m_rcSeek.Width() <= 0) return;
    int offset = x - m_rcSeek.left;
    // During a drag the captured mouse can be far outside the bar; the offset is held to its ends,
    // so the result stays within 0 to 1000. On a bar 400 wide, 100 pixels in gives 250.
    if (offset < 0) offset = 0;
    if (offset > m_rcSeek.Width()) offset = m_rcSeek.Width();
    WPARAM permille = static_cast<WPARAM>(offset * 1000 / m_rcSeek.Width());
    // Sent, not posted, so the parent has dealt with this position before the next mouse move is
    // handled.
    if (CWnd* pParent = GetParent()) pParent->SendMessage(WM_CTRL_SEEK, permille, 0);
}

void CControlBar::VolumeTo(int x) {
    if (m_rcVolume.Width() <= 0) return;
    int offset = x - m_rcVolume.left;
    if (offset < 0) offset = 0;
    if (offset > m_rcVolume.Width()) offset = m_rcVolume.Width();
    // The slider is in percent of loudness: its middle is half as loud as its end.
    const int nPercent = (offset * 100 + m_rcVolume.Width() / 2) / m_rcVolume.Width();
    // WPARAM is unsigned, so the level is shifted up by 10000; the receiver has to subtract it
    // again.
    const WPARAM level = static_cast<WPARAM>(CVolumeCurve::LevelFromPercent(nPercent) + 10000);
    if (CWnd* pParent = GetParent()) pParent->SendMessage(WM_CTRL_VOLUME, level, 0);
}

void CControlBar::OnLButtonDown(UINT nFlags, CPoint point) {
    // The bars are thin, so clicks slightly above or below them count too. They grow only in
    // height: an empty rectangle keeps its zero width and cannot be hit when the medium has no
    // such bar.
    CRect rcSeekHit = m_rcSeek;
    rcSeekHit.InflateRect(0, 5);
    CRect rcVolumeHit = m_rcVolume;
    rcVolumeHit.InflateRect(0, 8);
    if (rcSeekHit.PtInRect(point)) {
        m_nDrag = 1;
        // The capture keeps the mouse moves coming when the pointer leaves the bar, and the first
        // click already moves the position.
        SetCapture();
        SeekTo(point.x);
    } else if (rcVolumeHit.PtInRect(point)) {
        m_nDrag = 2;
        SetCapture();
        VolumeTo(point.x);
    } else {
        for (const Button& b : m_buttons) {
            if (b.rc.PtInRect(point)) {
                m_wndTip.Hide();
                // Posted, so the command runs after this handler has returned and cannot change
                // the button list during the loop.
                if (CWnd* pParent = GetParent()) pParent->PostMessage(WM_COMMAND, b.nID, 0);
                break;
            }
        }
    }
    CWnd::OnLButtonDown(nFlags, point);
}

// Quick clicks on a button (play, pause, play) come as a double click the second time: each counts.
void CControlBar::OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }

void CControlBar::OnMouseMove(UINT nFlags, CPoint point) {
    // While dragging, the buttons do not react to the pointer. A seek drag keeps its time tip up
    // to date, a volume drag shows none.
    if (m_nDrag == 1) SeekTo(point.x);
    if (m_nDrag == 2) VolumeTo(point.x);
    if (m_nDrag == 0) HoverAt(point);
    else if (m_nDrag == 1) ShowSeekTip(point);
    CWnd::OnMouseMove(nFlags, point);
}

// The tip follows the button under the pointer: it shows once the pointer rested there a moment
// and goes when the pointer leaves the button or the bar.
void CControlBar::HoverAt(CPoint point) {
    if (!m_bTracking) {
        // Windows reports the leave once per request. The flag avoids asking again on each move,
        // and OnMouseLeave clears it so that the next entry asks anew.
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        m_bTracking = ::TrackMouseEvent(&tme) != FALSE;
    }
    // Over the seek bar the tip is the time under the pointer, at once and following it.
    if (ShowSeekTip(point)) {
        // Forgetting the button makes a return to it count as a new entry, with its full delay.
        m_nHover = 0;
        KillTimer(kTipTimer);
        return;
    }
    UINT nHover = 0;
    for (const Button& b : m_buttons)
        if (b.rc.PtInRect(point)) nHover = b.nID;
    // Moves within the same button leave the timer alone, so the delay runs from entering the
    // button and not from the last move.
    if (nHover == m_nHover) return;
    m_nHover = nHover;
    m_wndTip.Hide();
    KillTimer(kTipTimer);
    // Between buttons the id is 0 and no timer is started.
    if (nHover) SetTimer(kTipTimer, kTipDelayMs, nullptr);
}

bool CControlBar::ShowSeekTip(CPoint point) {
    CRect rcHit = m_rcSeek;
    rcHit.InflateRect(0, 6);
    // These checks also guard the division below. The hit area grows only in height, like the one
    // for clicks.
    if (!m_bTimeline || m_llDuration <= 0 || m_rcSeek.Width() <= 0 || !rcHit.PtInRect(point) || !IsWindowVisible()) {
        // The flag tells the time tip from a button's tip; without it, each move over a button
        // would hide that button's tip.
        if (m_bSeekTip) {
            m_bSeekTip = false;
            m_wndTip.Hide();
        }
        return false;
    }
    m_bSeekTip = true;
    const int offset = std::clamp(static_cast<int>(point.x) - m_rcSeek.left, 0, m_rcSeek.Width());
    // The same proportion as in SeekTo, without the rounding to thousandths: 100 pixels into a bar
    // 400 wide with 200 seconds gives 50 seconds, shown as 0:50.
    const LONGLONG llAt = m_llDuration * offset / m_rcSeek.Width();
    CPoint pt(point.x, m_rcSeek.top - 2);
    // The tip is a child of the bar's parent, so its position must be in the parent's coordinates.
    MapWindowPoints(GetParent(), &pt, 1);
    m_wndTip.ShowAt(FormatTime(llAt), pt);
    return true;
}

void CControlBar::ShowTip() {
    // A window timer repeats until it is killed; stopping it here makes the tip appear once per
    // entry.
    KillTimer(kTipTimer);
    CRect rc = ButtonRect(m_nHover);
    // The hovered button may have gone or the bar been hidden since the timer started.
    if (rc.IsRectEmpty() || !IsWindowVisible()) return;
    // Above the button, in the parent's coordinates.
    CPoint pt(rc.left, rc.top);
    MapWindowPoints(GetParent(), &pt, 1);
    m_wndTip.ShowAt(TipText(m_nHover), pt);
}

void CControlBar::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kTipTimer) {
        ShowTip();
        return;
    }
    CWnd::OnTimer(nIDEvent);
}

LRESULT CControlBar::OnMouseLeave(WPARAM, LPARAM) {
    // The leave request is used up once it has been reported. Everything tied to the pointer is
    // reset, including a tip timer that has not fired yet.
    m_bTracking = false;
    m_bSeekTip = false;
    m_nHover = 0;
    KillTimer(kTipTimer);
    m_wndTip.Hide();
    return 0;
}

void CControlBar::OnLButtonUp(UINT nFlags, CPoint point) {
    // A button press takes no capture, so only the end of a drag releases it.
    if (m_nDrag != 0) {
        m_nDrag = 0;
        ReleaseCapture();
    }
    CWnd::OnLButtonUp(nFlags, point);
}
