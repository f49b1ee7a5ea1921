#include "OsdWnd.h"

#include <algorithm>

namespace {
const COLORREF kBox = RGB(16, 16, 20);
const COLORREF kText = RGB(240, 240, 240);
const int kPad = 8;
const int kMargin = 14;
const int kLine = 20;
// The short text's letters: a share of the media's height, within readable bounds.
int TextHeightFor(const CRect& rcArea) { return std::clamp(rcArea.Height() / 14, 22, 56); }

// The text colour at a strength: from the full colour down towards the box.
COLORREF Blend(int nStrength, int nFull) {
    auto mix = [&](int a, int b) { return b + (a - b) * nStrength / nFull; };
    return RGB(mix(GetRValue(kText), GetRValue(kBox)), mix(GetGValue(kText), GetGValue(kBox)),
               mix(GetBValue(kText), GetBValue(kBox)));
}
}  // namespace

BEGIN_MESSAGE_MAP(COsdWnd, CDrawnWnd)
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL COsdWnd::Create(CWnd* pParent, UINT nID) {
    // Hidden until there is something to show.
    return CreateDrawn(pParent, u"OSD", 0, CRect(0, 0, 1, 1), nID);
}

void COsdWnd::SetArea(const CRect& rcArea) {
    m_rcArea = rcArea;
    if (m_bShown) Place();
}

int COsdWnd::Strength() const {
    if (!m_bShown) return 0;
    if (m_bPanel || m_nTicks < kShowTicks) return kFadeTicks + 1;
    return kFadeTicks + 1 - (m_nTicks - kShowTicks + 1);
}

void COsdWnd::Show(const CString& strText) {
    m_lines = {strText};
    m_bPanel = false;
    m_bShown = true;
    m_nTicks = 0;
    SetTimer(kTimerID, kTickMs, nullptr);
    Place();
}

void COsdWnd::ShowPanel(const std::vector<CString>& lines) {
    KillTimer(kTimerID);
    m_lines = lines;
    m_bPanel = true;
    m_bShown = true;
    Place();
}

void COsdWnd::Hide() {
    if (!m_hWnd) return;
    KillTimer(kTimerID);
    m_bShown = false;
    m_bPanel = false;
    ShowWindow(SW_HIDE);
}

// The widest text before a tab, plus a gap; 0 when no line has a tab.
int COsdWnd::FirstColumnWidth(CDC& dc) const {
    int width = 0;
    for (const CString& line : m_lines) {
        int tab = line.Find(u'\t');
        if (tab < 0) continue;
        CSize size = dc.GetTextExtent(line.Left(tab));
        if (size.cx + 16 > width) width = size.cx + 16;
    }
    return width;
}

// The box around the text, at the top left of the area or (a panel) centred in it.
void COsdWnd::Place() {
    if (!m_hWnd) return;
    // The short text is large, sized to the media; the list of keys keeps the panels' size.
    const int nHeight = m_bPanel ? 0 : TextHeightFor(m_rcArea);
    if (nHeight != m_nTextHeight) {
        m_font.DeleteObject();
        if (nHeight > 0) m_font.CreateFont(-nHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
        m_nTextHeight = nHeight;
    }
    int width = 0;
    {
        CClientDC dc(this);
        CFont* pOld = m_nTextHeight > 0 ? dc.SelectObject(&m_font) : nullptr;
        const int column = FirstColumnWidth(dc);
        for (const CString& line : m_lines) {
            int tab = line.Find(u'\t');
            CSize size = dc.GetTextExtent(tab < 0 ? line : line.Mid(tab + 1));
            if (tab >= 0) size.cx += column;
            if (size.cx > width) width = size.cx;
        }
        if (pOld) dc.SelectObject(pOld);
    }
    const int cx = width + 2 * kPad;
    const int cy = static_cast<int>(m_lines.size()) * LineHeight() + 2 * kPad;
    int x = m_rcArea.left + kMargin, y = m_rcArea.top + kMargin;
    if (m_bPanel) {
        x = m_rcArea.left + (m_rcArea.Width() - cx) / 2;
        y = m_rcArea.top + (m_rcArea.Height() - cy) / 2;
        if (x < m_rcArea.left) x = m_rcArea.left;
        if (y < m_rcArea.top) y = m_rcArea.top;
    }
    SetWindowPos(&CWnd::wndTop, x, y, cx, cy, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate(FALSE);
}

void COsdWnd::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, kBox);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(Blend(Strength(), kFadeTicks + 1));
    CFont* pOld = m_nTextHeight > 0 ? dc.SelectObject(&m_font) : nullptr;
    const int column = FirstColumnWidth(dc);
    int y = kPad;
    for (const CString& line : m_lines) {
        CRect rcLine(kPad, y, rc.right - kPad, y + LineHeight());
        const int tab = line.Find(u'\t');
        if (tab < 0) {
            DrawLine(dc, line, rcLine);
        } else {
            DrawLine(dc, line.Left(tab), rcLine);
            CRect rcSecond = rcLine;
            rcSecond.left += column;
            DrawLine(dc, line.Mid(tab + 1), rcSecond);
        }
        y += LineHeight();
    }
    if (pOld) dc.SelectObject(pOld);
}

int COsdWnd::LineHeight() const { return m_nTextHeight > 0 ? m_nTextHeight * 4 / 3 : kLine; }

void COsdWnd::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kTimerID || !m_bShown || m_bPanel) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    ++m_nTicks;
    if (m_nTicks >= kShowTicks + kFadeTicks) {
        Hide();
    } else if (m_nTicks >= kShowTicks) {
        Invalidate(FALSE);
    }
}

// A click on a panel closes it; the short text takes no input worth keeping.
void COsdWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    if (m_bPanel) Hide();
    CWnd::OnLButtonDown(nFlags, point);
}
