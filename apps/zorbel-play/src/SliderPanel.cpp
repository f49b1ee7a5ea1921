// The drawn slider panel.
#include "SliderPanel.h"

namespace {

// Draws and runs a panel of integer sliders, vertical or horizontal, with rows of buttons under
// them. TrackRect fixes where a slider lies, and painting, hit tests and the conversions between
// value and pixel start from it. Arrow keys, page keys and drags go through MoveSlider, which
// clamps by way of SetValue and calls OnValuesChanged if the value changed. m_nSelected is the
// slider the keys act on, m_nDrag the one being dragged, or -1. Layout has to run after sliders or
// buttons are added, as it does at the end of Create.
const COLORREF kBack = RGB(32, 32, 38);
const COLORREF kTrack = RGB(80, 80, 90);
const COLORREF kHot = RGB(255, 190, 60);  // the selected slider
const COLORREF kFace = RGB(60, 60, 70);

const int kMargin = 10;
const int kTitle = 20;        // title line
const int kSubtitle = 16;     // line under the title
const int kText = 16;         // value text and label lines of a vertical slider
const int kTrackLength = 120; // vertical track
const int kColumn = 40;       // width of one vertical slider
const int kRow = 26;          // height of one horizontal slider
const int kLabel = 84;        // label column of horizontal sliders
const int kTrackWidth = 200;  // horizontal track
const int kValue = 70;        // value column of horizontal sliders
const int kButton = 22;       // button height
const int kGap = 6;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

BEGIN_MESSAGE_MAP(CSliderPanel, CDrawnWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL CSliderPanel::Create(CWnd* pParent, UINT nID, const CString& strTitle, bool bVertical) {
    m_strTitle = strTitle;
    m_bVertical = bVertical;
    // Hidden until shown.
    if (!CreateDrawn(pParent, strTitle, 0, CRect(0, 0, 16, 16), nID)) return FALSE;
    Layout();
    return TRUE;
}

// The button's rectangle is not set here: one added after Create needs another Layout call before
// it can be drawn or clicked in its place.
void CSliderPanel::AddButton(UINT nID, const CString& strText) {
    Button b;
    b.nID = nID;
    b.strText = strText;
    m_buttons.push_back(b);
}

int CSliderPanel::Value(int nIndex) const {
    if (nIndex < 0 || nIndex >= SliderCount()) return 0;
    return m_sliders[static_cast<size_t>(nIndex)].nValue;
}

// Stores the clamped value without calling OnValuesChanged, so code can set a slider without
// reporting a change. An index out of range is ignored, and an equal value costs no repaint.
void CSliderPanel::SetValue(int nIndex, int nValue) {
    if (nIndex < 0 || nIndex >= SliderCount()) return;
    Slider& s = m_sliders[static_cast<size_t>(nIndex)];
    nValue = Clamp(nValue, s.nMin, s.nMax);
    if (s.nValue == nValue) return;
    s.nValue = nValue;
    if (m_hWnd) Invalidate(FALSE);
}

CSize CSliderPanel::PanelSize() const {
    const int n = SliderCount();
    const int width = m_bVertical ? 2 * kMargin + (n > 0 ? n : 1) * kColumn
                                  : 2 * kMargin + kLabel + kTrackWidth + kGap + kValue;
    int height = kMargin + kTitle + kSubtitle + kGap;
    height += m_bVertical ? kText + kTrackLength + kText : n * kRow;
    // Buttons wrap into rows of the panel's width.
    int x = kMargin, rows = m_buttons.empty() ? 0 : 1;
    for (const Button& b : m_buttons) {
        const int w = 14 + 7 * b.strText.GetLength();
        // This wrap rule must stay the same as in Layout, or the buttons would not fit the
        // computed height. A width is estimated as 14 pixels plus 7 a letter, so a five-letter
        // text takes 49. The second condition keeps a button wider than the panel from leaving an
        // empty row before it.
        if (x + w > width - kMargin && x > kMargin) {
            ++rows;
            x = kMargin;
        }
        x += w + kGap;
    }
    height += rows * (kButton + kGap) + kMargin;
    return CSize(width, height);
}

void CSliderPanel::Layout() {
    const CSize size = PanelSize();
    int y = kMargin + kTitle + kSubtitle + kGap + (m_bVertical ? kText + kTrackLength + kText : SliderCount() * kRow) + kGap;
    int x = kMargin;
    for (Button& b : m_buttons) {
        const int w = 14 + 7 * b.strText.GetLength();
        if (x + w > size.cx - kMargin && x > kMargin) {
            x = kMargin;
            y += kButton + kGap;
        }
        b.rc = CRect(x, y, x + w, y + kButton);
        x += w + kGap;
    }
}

void CSliderPanel::PlaceIn(const CRect& rcParent) {
    if (!m_hWnd) return;
    const CSize size = PanelSize();
    PlaceAtTop(rcParent, m_bRightSide ? rcParent.right - size.cx - 8 : rcParent.left + 8, size);
}

void CSliderPanel::ShowPanel(bool bShow, CWnd* pNext) {
    if (!m_hWnd) return;
    if (!bShow) {
        // Hiding in the middle of a drag would leave the mouse captured by a hidden window, so the
        // drag ends here; capture held by another window is left alone.
        if (m_nDrag >= 0 && GetCapture() == this) ReleaseCapture();
        m_nDrag = -1;
    }
    ShowFocused(bShow, pNext);
}

CRect CSliderPanel::TrackRect(int nIndex) const {
    if (nIndex < 0 || nIndex >= SliderCount()) return CRect(0, 0, 0, 0);
    const int top = kMargin + kTitle + kSubtitle + kGap;
    if (m_bVertical) {
        const int cx = kMargin + nIndex * kColumn + kColumn / 2;
        return CRect(cx - 3, top + kText, cx + 3, top + kText + kTrackLength);
    }
    const int y = top + nIndex * kRow + kRow / 2;
    return CRect(kMargin + kLabel, y - 3, kMargin + kLabel + kTrackWidth, y + 3);
}

CRect CSliderPanel::ButtonRect(UINT nID) const {
    for (const Button& b : m_buttons)
        if (b.nID == nID) return b.rc;
    return CRect(0, 0, 0, 0);
}

CPoint CSliderPanel::PointForValue(int nIndex, int nValue) const {
    const CRect rc = TrackRect(nIndex);
    // An index out of range gives an empty rectangle, so this return also guards the m_sliders
    // access below.
    if (rc.IsRectEmpty()) return CPoint(0, 0);
    const Slider& s = m_sliders[static_cast<size_t>(nIndex)];
    const int span = s.nMax - s.nMin;
    const int v = Clamp(nValue, s.nMin, s.nMax) - s.nMin;
    // Pixels run down while values run up, hence the subtraction from the bottom. With a range of
    // -20 to 20, value 10 gives v = 30 and y = 187 - 119 * 30 / 40 = 98. A span of 0 is divided as
    // 1 and lands on the minimum end.
    if (m_bVertical) return CPoint(rc.CenterPoint().x, rc.bottom - 1 - (rc.Height() - 1) * v / (span ? span : 1));
    return CPoint(rc.left + (rc.Width() - 1) * v / (span ? span : 1), rc.CenterPoint().y);
}

int CSliderPanel::ValueAt(int nIndex, CPoint point) const {
    const CRect rc = TrackRect(nIndex);
    const Slider& s = m_sliders[static_cast<size_t>(nIndex)];
    const int span = s.nMax - s.nMin;
    double f = m_bVertical ? double(rc.bottom - 1 - point.y) / (rc.Height() - 1) : double(point.x - rc.left) / (rc.Width() - 1);
    if (f < 0) f = 0;
    if (f > 1) f = 1;
    // To the nearest step, so a drag lands on the values the keys reach.
    const int raw = static_cast<int>(f * span + 0.5);
    const int step = s.nStep > 0 ? s.nStep : 1;
    // Steps are counted from nMin. On a horizontal slider from 0 to 100 with step 5, x = 150 gives
    // f = 56 / 199, raw 28 and then (28 + 2) / 5 * 5 = 30. If the span is not a multiple of the
    // step, the result can pass nMax; SetValue clamps it.
    return s.nMin + (raw + step / 2) / step * step;
}

void CSliderPanel::MoveSlider(int nIndex, int nValue) {
    if (nIndex < 0 || nIndex >= SliderCount()) return;
    const int before = Value(nIndex);
    SetValue(nIndex, nValue);
    // Compared after clamping, so pushing a slider that is already at its end reports nothing.
    if (Value(nIndex) != before) OnValuesChanged();
}

void CSliderPanel::Reset() {
    for (int i = 0; i < SliderCount(); ++i) SetValue(i, m_sliders[static_cast<size_t>(i)].nDefault);
    // One report for the whole reset, not one per slider, and it comes even if the values were at
    // their defaults already.
    OnValuesChanged();
    if (m_hWnd) Invalidate(FALSE);
}

void CSliderPanel::OnButton(UINT nID) {
    if (nID == kResetButton) Reset();
}

CString CSliderPanel::ValueText(int nIndex) const {
    CString s;
    s.Format(u"%d", Value(nIndex));
    return s;
}

bool CSliderPanel::HandleKey(UINT nKey) {
    const int n = SliderCount();
    if (n == 0) return false;
    const Slider& s = m_sliders[static_cast<size_t>(m_nSelected)];
    const UINT prev = m_bVertical ? VK_LEFT : VK_UP, next = m_bVertical ? VK_RIGHT : VK_DOWN;
    const UINT up = m_bVertical ? VK_UP : VK_RIGHT, down = m_bVertical ? VK_DOWN : VK_LEFT;
    if (nKey == prev || nKey == next) {
        // Adding n - 1 steps back without going negative: from slider 0 of 5, (0 + 4) % 5 = 4, the
        // last one.
        m_nSelected = (m_nSelected + (nKey == next ? 1 : n - 1)) % n;
        Invalidate(FALSE);
        return true;
    }
    if (nKey == up || nKey == down) {
        MoveSlider(m_nSelected, s.nValue + (nKey == up ? s.nStep : -s.nStep));
        // True even at the end of the range, so the key is not left for the caller to act on.
        return true;
    }
    if (nKey == VK_PRIOR || nKey == VK_NEXT) {
        MoveSlider(m_nSelected, s.nValue + (nKey == VK_PRIOR ? s.nPage : -s.nPage));
        return true;
    }
    if (nKey == VK_HOME) {
        Reset();
        return true;
    }
    if (nKey == VK_ESCAPE) {
        ShowPanel(false, GetParent());
        return true;
    }
    return false;
}

void CSliderPanel::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    PaintBox(dc, rc, kPanelEdge, kBack, kPanelInk);

    const CRect rcTitle(kMargin, kMargin - 4, rc.right - kMargin, kMargin - 4 + kTitle);
    DrawLine(dc, m_strTitle, rcTitle);
    const CString strSub = Subtitle();
    if (!strSub.IsEmpty()) {
        dc.SetTextColor(kPanelAccent);
        DrawLine(dc, strSub, CRect(kMargin, rcTitle.bottom, rc.right - kMargin, rcTitle.bottom + kSubtitle));
        dc.SetTextColor(kPanelInk);
    }

    const bool bFocused = GetFocus() == this;
    for (int i = 0; i < SliderCount(); ++i) {
        const Slider& s = m_sliders[static_cast<size_t>(i)];
        const CRect rcTrack = TrackRect(i);
        const bool bSelected = i == m_nSelected;
        dc.FillSolidRect(&rcTrack, kTrack);
        // The part between the default and the value.
        const CPoint ptValue = PointForValue(i, s.nValue), ptDefault = PointForValue(i, s.nDefault);
        if (m_bVertical) {
            // The value may lie on either side of the default, so the fill is ordered by y first;
            // its + 1 leaves a one-pixel line when the two are equal.
            const int top = ptValue.y < ptDefault.y ? ptValue.y : ptDefault.y;
            const int bottom = ptValue.y < ptDefault.y ? ptDefault.y : ptValue.y;
            dc.FillSolidRect(rcTrack.left, top, rcTrack.Width(), bottom - top + 1, kPanelAccent);
            dc.FillSolidRect(rcTrack.left - 7, ptValue.y - 3, rcTrack.Width() + 14, 7,
                             bSelected && bFocused ? kHot : kPanelInk);
            const int colLeft = rcTrack.CenterPoint().x - kColumn / 2;
            DrawLine(dc, ValueText(i), CRect(colLeft, rcTrack.top - kText, colLeft + kColumn, rcTrack.top), DT_CENTER);
            // The label marks the selection even without the focus; the handle turns kHot only
            // while the panel has the keyboard.
            if (bSelected) dc.SetTextColor(kHot);
            DrawLine(dc, s.strLabel, CRect(colLeft, rcTrack.bottom + 2, colLeft + kColumn, rcTrack.bottom + 2 + kText),
                     DT_CENTER);
            dc.SetTextColor(kPanelInk);
        } else {
            const int left = ptValue.x < ptDefault.x ? ptValue.x : ptDefault.x;
            const int right = ptValue.x < ptDefault.x ? ptDefault.x : ptValue.x;
            dc.FillSolidRect(left, rcTrack.top, right - left + 1, rcTrack.Height(), kPanelAccent);
            dc.FillSolidRect(ptValue.x - 3, rcTrack.top - 7, 7, rcTrack.Height() + 14,
                             bSelected && bFocused ? kHot : kPanelInk);
            const CRect rcLabel(kMargin, rcTrack.CenterPoint().y - kRow / 2, kMargin + kLabel - 4,
                                rcTrack.CenterPoint().y + kRow / 2);
            if (bSelected) dc.SetTextColor(kHot);
            DrawLine(dc, s.strLabel, rcLabel);
            dc.SetTextColor(kPanelInk);
            DrawLine(dc, ValueText(i), CRect(rcTrack.right + kGap, rcLabel.top, rcTrack.right + kGap + kValue, rcLabel.bottom));
        }
    }
    for (const Button& b : m_buttons) {
        dc.FillSolidRect(&b.rc, kFace);
        DrawLine(dc, b.strText, b.rc, DT_CENTER);
    }
}

void CSliderPanel::OnLButtonDown(UINT nFlags, CPoint point) {
    SetFocus();
    for (int i = 0; i < SliderCount(); ++i) {
        // The hit area is the whole column or row, not just the 6-pixel track: vertical slider 0
        // takes x from 10 to 49, and slider 1 starts at 50. A click up to 8 pixels past an end
        // counts as that end, because ValueAt limits the fraction.
        CRect rcHit = TrackRect(i);
        if (m_bVertical)
            rcHit.InflateRect(kColumn / 2 - 3, 8);
        else
            rcHit.InflateRect(8, kRow / 2 - 3);
        if (rcHit.PtInRect(point)) {
            m_nSelected = i;
            m_nDrag = i;
            // With the capture, the drag goes on when the pointer leaves the panel, until the
            // button is released.
            SetCapture();
            MoveSlider(i, ValueAt(i, point));
            Invalidate(FALSE);
            CWnd::OnLButtonDown(nFlags, point);
            return;
        }
    }
    for (const Button& b : m_buttons) {
        if (b.rc.PtInRect(point)) {
            OnButton(b.nID);
            break;
        }
    }
    Invalidate(FALSE);
    CWnd::OnLButtonDown(nFlags, point);
}

// Windows can send the second press of a quick pair as a double click; without this, a fast second
// click on a button would be lost.
void CSliderPanel::OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }

void CSliderPanel::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_nDrag >= 0) MoveSlider(m_nDrag, ValueAt(m_nDrag, point));
    CWnd::OnMouseMove(nFlags, point);
}

void CSliderPanel::OnLButtonUp(UINT nFlags, CPoint point) {
    if (m_nDrag >= 0) {
        m_nDrag = -1;
        if (GetCapture() == this) ReleaseCapture();
    }
    CWnd::OnLButtonUp(nFlags, point);
}
