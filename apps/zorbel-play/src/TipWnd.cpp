#include "TipWnd.h"

namespace {
const COLORREF kBack = RGB(250, 246, 220);
const COLORREF kInk = RGB(20, 20, 20);
const int kPad = 5;
}  // namespace

BEGIN_MESSAGE_MAP(CTipWnd, CDrawnWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CTipWnd::Create(CWnd* pParent) {
    return CreateDrawn(pParent, u"Tip", WS_DISABLED, CRect(0, 0, 1, 1), 0);
}

void CTipWnd::ShowAt(const CString& strText, CPoint ptParent) {
    if (!m_hWnd || strText.IsEmpty()) return;
    m_strText = strText;
    CSize size;
    {
        CClientDC dc(this);
        size = dc.GetTextExtent(m_strText);
    }
    const int cx = size.cx + 2 * kPad, cy = size.cy + 2 * kPad;
    int x = ptParent.x, y = ptParent.y - cy - 4;
    // Inside the parent: a tip at the right end moves left, one at the top moves below the point.
    CRect rcParent;
    GetParent()->GetClientRect(&rcParent);
    if (x + cx > rcParent.right) x = rcParent.right - cx;
    if (x < 0) x = 0;
    if (y < 0) y = ptParent.y + 4;
    m_bShown = true;
    SetWindowPos(&CWnd::wndTop, x, y, cx, cy, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate(FALSE);
}

void CTipWnd::Hide() {
    if (!m_hWnd || !m_bShown) return;
    m_bShown = false;
    ShowWindow(SW_HIDE);
}

void CTipWnd::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // The edge in the ink's colour.
    PaintBox(dc, rc, kInk, kBack, kInk);
    DrawLine(dc, m_strText, rc, DT_CENTER);
}
